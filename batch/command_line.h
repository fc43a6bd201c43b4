#pragma once
// What the command line asks before anything starts, in both modes: the
// window's and the conversion without it ("--convert", batch_options.h).

#include <QString>
#include <QStringList>

namespace kiv {

// "kiv-video-converter 1.0.0": the answer to "--version".
QString VersionLine();

// The window mode's usage: its files, the two questions it answers, and
// where the conversion without the window is told.
QString WindowUsage();

enum class WindowCommand {
    Run,        // start the window with the files given
    Help,       // "--help" or "-h": the usage on standard output, exit 0
    Version,    // "--version": VersionLine on standard output, exit 0
    BadOption,  // another "--" option: refused with exit 2
};

// Reads the window mode's arguments. Single-dash options ("-style …") are
// the toolkit's and pass; after "--" everything is a file. The refused
// option goes to badOption.
WindowCommand ReadWindowCommand(const QStringList& arguments, QString* badOption = nullptr);

}  // namespace kiv
