/*
 * Turns parsed layout XML into a tree of CControlUI objects. Create and CreateFromText reset the
 * control counter built_ and pass the root element to Build. A Window root gives its attributes to
 * the manager, sends Font, Default, Style and Include children to ApplyResources, and builds its
 * first other child as the root control. BuildNode makes one control, first through the callback
 * and then through the built-in tags. It applies the tag's default style list and then the
 * element's own attributes, builds children through BuildChildren, and adds the result to the
 * parent. Includes are limited by nesting depth, a repeat cap and the control counter shared by
 * one Create call.
 */
#include "ui/engine/dialog_builder.h"

#include "ui/engine/attributes.h"
#include "ui/engine/button.h"
#include "ui/engine/container.h"
#include "ui/engine/edit.h"
#include "ui/engine/label.h"
#include "ui/engine/list.h"
#include "ui/engine/media.h"
#include "ui/engine/paint_manager.h"
#include "ui/engine/resources.h"
#include "ui/engine/xml_node.h"

#include <QFont>

#include <algorithm>

namespace kiv {

namespace {

// Include inside include inside ...: deeper than this is a loop.
constexpr int kMaxIncludeDepth = 8;
// Include count="n" above this is a mistake, not a layout.
constexpr int kMaxIncludeCount = 100;
// More controls than any window could show: the layout repeats itself.
constexpr int kMaxControls = 20000;

// Matching ignores case, so "font", "FONT" and "Font" all match the same tag.
bool TagIs(const XmlNode& n, const char* tag) {
    return n.tag.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0;
}

// These five tags carry resources, not controls: Build and BuildChildren send them to
// ApplyResources, and BuildNode refuses them.
bool IsResourceTag(const XmlNode& n) {
    return TagIs(n, "Font") || TagIs(n, "Default") || TagIs(n, "Include") || TagIs(n, "Image") ||
           TagIs(n, "Style");
}

// Returns nullopt only when the resource cannot be loaded; a parse error is reported, but the
// partly read document is still returned so callers build what was parsed.
std::optional<XmlDocument> LoadLayout(const QString& file) {
    const auto bytes = CResourceManager::Load(file);
    if (!bytes) {
        attr::Warn(QStringLiteral("layout %1 is missing").arg(file));
        return std::nullopt;
    }
    XmlDocument doc = ParseXml(*bytes);
    if (!doc.error.isEmpty())
        attr::Warn(QStringLiteral("layout %1 is malformed (%2); building what was read")
                       .arg(file, doc.error));
    return doc;
}

// Copies each recognised Window attribute into the manager's WindowAttributes in the element's
// attribute order; ok records whether the value parsed, and one diagnostic is written per bad
// value.
void ApplyWindowAttributes(const XmlNode& node, CPaintManagerUI* pm) {
    WindowAttributes& a = pm->Attributes();
    for (const auto& [name, value] : node.attrs) {
        bool ok = true;
        // Scratch edges shared by caption and sizebox; the rectangle is only written when the
        // parse succeeded.
        attr::Edges e;
        if (name == QLatin1String("size"))
            ok = attr::ParseSize(value, &a.size);
        else if (name == QLatin1String("mininfo"))
            ok = attr::ParseSize(value, &a.minInfo);
        else if (name == QLatin1String("maxinfo"))
            ok = attr::ParseSize(value, &a.maxInfo);
        else if (name == QLatin1String("caption")) {
            // The four numbers are stored with setCoords, so they are read as left, top, right and
            // bottom coordinates, not as a width and height.
            ok = attr::ParseEdges(value, &e);
            if (ok) a.caption.setCoords(e.l, e.t, e.r, e.b);
        } else if (name == QLatin1String("sizebox")) {
            ok = attr::ParseEdges(value, &e);
            if (ok) a.sizeBox.setCoords(e.l, e.t, e.r, e.b);
        } else if (name == QLatin1String("roundcorner"))
            ok = attr::ParseSize(value, &a.roundCorner);
        else if (name == QLatin1String("showshadow"))
            a.showShadow = attr::IsTrue(value);
        else if (name == QLatin1String("shadowsize"))
            ok = attr::ParseInt(value, &a.shadowSize);
        else if (name == QLatin1String("shadowcolor"))
            ok = attr::ParseColor(value, &a.shadowColor);
        else if (name == QLatin1String("shadowdarkness")) {
            // shadowdarkness changes only the alpha of shadowcolor, clamped to 0..255, so a value
            // of 300 gives 255 and -5 gives 0.
            int d = 0;
            ok = attr::ParseInt(value, &d);
            if (ok) a.shadowColor.setAlpha(qBound(0, d, 255));
        } else if (name == QLatin1String("defaultfontcolor"))
            ok = attr::ParseColor(value, &a.defaultFontColor);
        else if (name == QLatin1String("disabledfontcolor"))
            ok = attr::ParseColor(value, &a.disabledFontColor);
        else if (name == QLatin1String("shadowcorner") ||
                 name == QLatin1String("shadowsharpness") ||
                 name == QLatin1String("shadowposition") || name == QLatin1String("shadowimage") ||
                 name == QLatin1String("layered") || name == QLatin1String("trans") ||
                 name == QLatin1String("alpha") || name == QLatin1String("bktrans") ||
                 name == QLatin1String("opacity") || name == QLatin1String("showdirty") ||
                 name == QLatin1String("gdiplustext") || name == QLatin1String("linkfontcolor") ||
                 name == QLatin1String("linkhoverfontcolor") ||
                 name == QLatin1String("selectedcolor") ||
                 name == QLatin1String("textrenderinghint"))
            continue;  // accepted: our shadow is drawn one way, the rest has no meaning here
        else {
            // The continue skips the bad-value check, so an unknown name writes exactly one
            // diagnostic.
            attr::Warn(QStringLiteral("Window: unknown attribute %1").arg(name));
            continue;
        }
        if (!ok) attr::Warn(QStringLiteral("Window: bad value %1=\"%2\"").arg(name, value));
    }
}

}  // namespace

// Lowercases the tag and returns a new control for it, or null for any tag not listed here;
// BuildNode reports the null. ListLabelElement is not a control tag: it is only read inside a
// Combo.
CControlUI* CDialogBuilder::CreateControlByTag(const QString& tag) {
    const QString t = tag.toLower();
    if (t == QLatin1String("control")) return new CControlUI;
    if (t == QLatin1String("label")) return new CLabelUI;
    if (t == QLatin1String("text")) return new CTextUI;
    if (t == QLatin1String("button")) return new CButtonUI;
    if (t == QLatin1String("option")) return new COptionUI;
    if (t == QLatin1String("checkbox")) return new CCheckBoxUI;
    if (t == QLatin1String("edit")) return new CEditUI;
    if (t == QLatin1String("combo")) return new CComboUI;
    if (t == QLatin1String("progress")) return new CProgressUI;
    if (t == QLatin1String("gifanim")) return new CGifAnimUI;
    if (t == QLatin1String("wkewebkit")) return new CWkeWebkitUI;
    if (t == QLatin1String("container")) return new CContainerUI;
    if (t == QLatin1String("verticallayout")) return new CVerticalLayoutUI;
    if (t == QLatin1String("horizontallayout")) return new CHorizontalLayoutUI;
    if (t == QLatin1String("tablayout")) return new CTabLayoutUI;
    if (t == QLatin1String("animationtablayout")) return new CAnimationTabLayoutUI;
    if (t == QLatin1String("list")) return new CListUI;
    if (t == QLatin1String("listcontainerelement")) return new CListContainerElementUI;
    return nullptr;
}

// built_ is reset here, so the kMaxControls limit counts one layout together with everything it
// includes.
CControlUI* CDialogBuilder::Create(const QString& xmlFile, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    built_ = 0;
    const auto doc = LoadLayout(xmlFile);
    if (!doc) return nullptr;
    return Build(doc->root, callback, manager, parent, 0);
}

// Unlike Create, this never returns null because of a parse error; the error is only reported.
CControlUI* CDialogBuilder::CreateFromText(const QByteArray& xml, IDialogBuilderCallback* callback,
                                           CPaintManagerUI* manager, CControlUI* parent) {
    built_ = 0;
    const XmlDocument doc = ParseXml(xml);
    if (!doc.error.isEmpty())
        attr::Warn(
            QStringLiteral("layout is malformed (%1); building what was read").arg(doc.error));
    return Build(doc.root, callback, manager, parent, 0);
}

// Font fills a font table, Default and Style fill the per-tag attribute lists, and Include pulls
// these resources from another file. A shared="true" attribute, or a missing manager, sends the
// entry to the process-wide tables.
void CDialogBuilder::ApplyResources(const XmlNode& node, CPaintManagerUI* manager, int depth) {
    if (TagIs(node, "Font")) {
        // If the element has no id, id starts at -1; if it has no size, size starts at 12.
        int id = -1, size = 12;
        // The warning needs both a failed parse and a present attribute, so a missing id is not
        // reported.
        if (!attr::ParseInt(node.attr(QStringLiteral("id")), &id) &&
            node.hasAttr(QStringLiteral("id")))
            attr::Warn(QStringLiteral("Font: bad id \"%1\"").arg(node.attr(QStringLiteral("id"))));
        if (node.hasAttr(QStringLiteral("size")) &&
            !attr::ParseInt(node.attr(QStringLiteral("size")), &size))
            attr::Warn(
                QStringLiteral("Font: bad size \"%1\"").arg(node.attr(QStringLiteral("size"))));
        QFont f;
        if (node.hasAttr(QStringLiteral("name"))) f.setFamily(node.attr(QStringLiteral("name")));
        // The pixel size is clamped to 1..512, so size="0" gives 1 and size="1000" gives 512.
        f.setPixelSize(qBound(1, size, 512));
        f.setBold(attr::IsTrue(node.attr(QStringLiteral("bold"))));
        f.setItalic(attr::IsTrue(node.attr(QStringLiteral("italic"))));
        f.setUnderline(attr::IsTrue(node.attr(QStringLiteral("underline"))));
        const bool isDefault = attr::IsTrue(node.attr(QStringLiteral("default")));
        if (attr::IsTrue(node.attr(QStringLiteral("shared"))) || !manager)
            CPaintManagerUI::AddSharedFont(id, f, isDefault);
        else
            manager->AddFont(id, f, isDefault);
    } else if (TagIs(node, "Default") || TagIs(node, "Style")) {
        const QString name = node.attr(QStringLiteral("name"));
        const QString value = node.attr(QStringLiteral("value"));
        // The lists are keyed by the name attribute, so an entry without one is dropped; the
        // message says "Default" even for a Style element.
        if (name.isEmpty()) {
            attr::Warn(QStringLiteral("Default without a name (line %1)").arg(node.line));
            return;
        }
        if (attr::IsTrue(node.attr(QStringLiteral("shared"))) || !manager)
            CPaintManagerUI::AddSharedDefaultAttributeList(name, value);
        else
            manager->AddDefaultAttributeList(name, value);
    } else if (TagIs(node, "Include")) {
        // depth counts nested includes; a file that includes itself stops after kMaxIncludeDepth
        // levels instead of recursing forever.
        if (depth >= kMaxIncludeDepth) {
            attr::Warn(QStringLiteral("Include of %1 nested too deep, skipped")
                           .arg(node.attr(QStringLiteral("source"))));
            return;
        }
        const auto doc = LoadLayout(node.attr(QStringLiteral("source")));
        if (!doc) return;
        // Only the resource elements of the included file are applied on this path; any controls
        // it holds are not built.
        for (const XmlNode& child : doc->root.children)
            if (IsResourceTag(child)) ApplyResources(child, manager, depth + 1);
    }
    // <Image> entries only name pictures that are loaded on first use anyway.
}

// A root that is not Window is built directly as a control, with no window attributes or
// resources.
CControlUI* CDialogBuilder::Build(const XmlNode& doc, IDialogBuilderCallback* callback,
                                  CPaintManagerUI* manager, CControlUI* parent, int depth) {
    if (doc.tag.isEmpty()) {
        attr::Warn(QStringLiteral("layout has no element"));
        return nullptr;
    }
    if (!TagIs(doc, "Window")) return BuildNode(doc, callback, manager, parent, depth);
    // Window attributes need a manager and are dropped without one, but the resource elements are
    // still applied to the shared tables.
    if (manager) ApplyWindowAttributes(doc, manager);
    CControlUI* root = nullptr;
    for (const XmlNode& child : doc.children) {
        if (IsResourceTag(child)) {
            // An Include directly under Window cannot hold elements of its own: these are reported
            // (only while no root exists yet) and never built, but the Include's file is still
            // read for resources.
            if (TagIs(child, "Include") && !root && !child.children.empty())
                attr::Warn(
                    QStringLiteral("Include cannot hold elements (line %1)").arg(child.line));
            ApplyResources(child, manager, depth);
            continue;
        }
        // Only the first non-resource child that builds becomes the root. Later elements are
        // reported and skipped, while resource elements after the root are still applied.
        if (root) {
            attr::Warn(QStringLiteral("Window: element %1 after the root control ignored (line %2)")
                           .arg(child.tag)
                           .arg(child.line));
            continue;
        }
        // BuildNode can return null (unknown tag, control limit, or refused by the parent); the
        // next child then gets the chance to become the root.
        root = BuildNode(child, callback, manager, parent, depth);
    }
    if (!root) attr::Warn(QStringLiteral("layout has no root control"));
    return root;
}

// Builds each child into control; each Include is replaced by the contents of its file, repeated
// count times.
void CDialogBuilder::BuildChildren(const XmlNode& node, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* control, int depth) {
    for (const XmlNode& child : node.children) {
        if (!TagIs(child, "Include")) {
            BuildNode(child, callback, manager, control, depth);
            continue;
        }
        // The included file's elements take the place of the Include.
        const QString source = child.attr(QStringLiteral("source"));
        // count defaults to 1; a value that does not parse, or is negative, is reported and reset
        // to 1.
        int count = 1;
        if (child.hasAttr(QStringLiteral("count")) &&
            (!attr::ParseInt(child.attr(QStringLiteral("count")), &count) || count < 0)) {
            attr::Warn(QStringLiteral("Include of %1: bad count").arg(source));
            count = 1;
        }
        // The repeat count is capped: count="500" becomes 100, and count="0" builds nothing.
        count = std::min(count, kMaxIncludeCount);
        if (depth >= kMaxIncludeDepth) {
            attr::Warn(QStringLiteral("Include of %1 nested too deep, skipped").arg(source));
            continue;
        }
        const auto doc = LoadLayout(source);
        if (!doc) continue;
        // Each repeat builds again from the same parsed document, so count="3" adds three sets of
        // controls. For a Window-rooted file, its resources are applied again on every repeat.
        // depth + 1 makes nested includes count toward the depth limit.
        for (int i = 0; i < count; ++i) {
            if (TagIs(doc->root, "Window")) {
                for (const XmlNode& inner : doc->root.children) {
                    if (IsResourceTag(inner))
                        ApplyResources(inner, manager, depth + 1);
                    else
                        BuildNode(inner, callback, manager, control, depth + 1);
                }
            } else if (!doc->root.tag.isEmpty()) {
                BuildNode(doc->root, callback, manager, control, depth + 1);
            }
        }
    }
}

// Returns the new control, already added to parent when one is given, or null when it was left
// out.
CControlUI* CDialogBuilder::BuildNode(const XmlNode& node, IDialogBuilderCallback* callback,
                                      CPaintManagerUI* manager, CControlUI* parent, int depth) {
    if (IsResourceTag(node)) {
        attr::Warn(QStringLiteral("%1 belongs directly under Window (line %2)")
                       .arg(node.tag)
                       .arg(node.line));
        return nullptr;
    }
    // built_ counts every attempt that gets this far, including controls the parent later refuses.
    // The warning is written once, when the count first passes the limit (the 20001st control).
    if (++built_ > kMaxControls) {
        if (built_ == kMaxControls + 1)
            attr::Warn(QStringLiteral("layout builds more than %1 controls; the rest is left out")
                           .arg(kMaxControls));
        return nullptr;
    }
    // The callback gets the first chance at every tag, so the product can supply its own classes;
    // when it returns null, the built-in tags are tried.
    CControlUI* control = callback ? callback->CreateControl(node.tag) : nullptr;
    if (!control) control = CreateControlByTag(node.tag);
    if (!control) {
        attr::Warn(
            QStringLiteral("unknown element %1 (line %2) left out").arg(node.tag).arg(node.line));
        return nullptr;
    }
    // The default list is looked up by the tag as written in the file. It is applied first so that
    // the element's own attributes override it.
    const QString defaults = manager ? manager->GetDefaultAttributeList(node.tag)
                                     : CPaintManagerUI::GetSharedDefaultAttributeList(node.tag);
    if (!defaults.isEmpty()) control->ApplyAttributeList(defaults);
    for (const auto& [name, value] : node.attrs) control->SetAttribute(name, value);

    // A Combo's children are list items, not controls: only their text and selected attributes are
    // read.
    if (auto* combo = dynamic_cast<CComboUI*>(control)) {
        for (const XmlNode& child : node.children) {
            if (!TagIs(child, "ListLabelElement")) {
                attr::Warn(QStringLiteral("Combo holds only ListLabelElement, not %1 (line %2)")
                               .arg(child.tag)
                               .arg(child.line));
                continue;
            }
            combo->AddItem(child.attr(QStringLiteral("text")));
            if (attr::IsTrue(child.attr(QStringLiteral("selected"))))
                combo->SelectItem(combo->GetCount() - 1, false);
        }
    } else if (control->AsContainer()) {
        BuildChildren(node, callback, manager, control, depth);
    } else if (!node.children.empty()) {
        attr::Warn(QStringLiteral("%1 (line %2) cannot hold elements; its children are left out")
                       .arg(node.tag)
                       .arg(node.line));
    }
    // When the parent is not a container, or its Add refuses the control, the control is deleted
    // here and null is returned.
    if (parent) {
        CContainerUI* container = parent->AsContainer();
        if (!container || !container->Add(control)) {
            attr::Warn(
                QStringLiteral("%1 cannot be added to %2").arg(node.tag, parent->GetClass()));
            delete control;
            return nullptr;
        }
    }
    return control;
}

}  // namespace kiv
