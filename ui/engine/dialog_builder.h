#pragma once
// CDialogBuilder turns a layout file of the skin into a control tree. Bad
// input never stops it: what cannot be read is reported on the debug output
// and left out, and the rest is still built.

#include "ui/engine/ui_defs.h"

#include <QString>

namespace kiv {

class CControlUI;
class CPaintManagerUI;
struct XmlNode;

class CDialogBuilder {
public:
    // Builds the file's root control (unparented: add it to a container or
    // attach it to a window). With a manager, the file's <Window> attributes,
    // fonts and styles go to that manager and controls get its default styles.
    // Null when the file is missing or has no control at all.
    CControlUI* Create(const QString& xmlFile, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // The same from layout text already in memory (tests, fuzzing).
    CControlUI* CreateFromText(const QByteArray& xml, IDialogBuilderCallback* callback = nullptr,
                               CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);

    // A control for a tag of the vocabulary (matched without case), or null.
    static CControlUI* CreateControlByTag(const QString& tag);

private:
    CControlUI* Build(const XmlNode& doc, IDialogBuilderCallback* callback,
                      CPaintManagerUI* manager, CControlUI* parent, int depth);
    CControlUI* BuildNode(const XmlNode& node, IDialogBuilderCallback* callback,
                          CPaintManagerUI* manager, CControlUI* parent, int depth);
    void BuildChildren(const XmlNode& node, IDialogBuilderCallback* callback,
                       CPaintManagerUI* manager, CControlUI* control, int depth);
    void ApplyResources(const XmlNode& node, CPaintManagerUI* manager, int depth);

    int built_ = 0;
};

}  // namespace kiv
