#pragma once
// A small read-only tree of a layout file, for checking what the skin files
// say without the engine: tags, attributes, parents.

#include <QMap>
#include <QString>

#include <memory>
#include <vector>

namespace kivtest {

struct XmlElement {
    QString tag;
    QMap<QString, QString> attrs;
    XmlElement* parent = nullptr;
    std::vector<std::unique_ptr<XmlElement>> children;

    QString attr(const QString& name) const { return attrs.value(name); }
    // Depth-first search by the "name" attribute.
    const XmlElement* find(const QString& name) const;
    // Every element below this one with the given tag (case-insensitive).
    void collect(const QString& tag, std::vector<const XmlElement*>* out) const;
    void all(std::vector<const XmlElement*>* out) const;
};

// Parses a layout of the skin source folder; null (and a test failure) when
// the file is missing or not well-formed.
std::unique_ptr<XmlElement> LoadLayout(const QString& file);

}  // namespace kivtest
