/*
 * Builds an in-memory element tree from a skin layout file so tests can check tags, attributes and
 * nesting. LoadLayout returns a synthetic root with an empty tag whose one child is the document
 * element. find, collect and all then walk that tree depth-first, each parent before its children.
 */
#include "skin_xml.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace kivtest {

// Checks this element before its children, so a call on the root can match the root itself; the
// first hit in pre-order wins.
const XmlElement* XmlElement::find(const QString& name) const {
    if (attr("name") == name) return this;
    for (const auto& c : children)
        if (const XmlElement* hit = c->find(name)) return hit;
    return nullptr;
}

// Unlike find, this leaves the element itself out and tests only its descendants, appending them
// in pre-order.
void XmlElement::collect(const QString& t, std::vector<const XmlElement*>* out) const {
    for (const auto& c : children) {
        if (c->tag.compare(t, Qt::CaseInsensitive) == 0) out->push_back(c.get());
        c->collect(t, out);
    }
}

void XmlElement::all(std::vector<const XmlElement*>* out) const {
    for (const auto& c : children) {
        out->push_back(c.get());
        c->all(out);
    }
}

std::unique_ptr<XmlElement> LoadLayout(const QString& file) {
    QFile f(QDir(KIV_TEST_SKIN_DIR).filePath(file));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing layout " << file.toStdString();
        return nullptr;
    }
    QXmlStreamReader xml(&f);
    auto root = std::make_unique<XmlElement>();
    XmlElement* cur = root.get();
    // A start tag adds a child and descends into it, and an end tag climbs back through parent, so
    // cur always points at the innermost open element.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            auto e = std::make_unique<XmlElement>();
            e->tag = xml.name().toString();
            for (const QXmlStreamAttribute& a : xml.attributes())
                e->attrs.insert(a.name().toString(), a.value().toString());
            e->parent = cur;
            XmlElement* raw = e.get();
            cur->children.push_back(std::move(e));
            cur = raw;
        } else if (xml.isEndElement()) {
            cur = cur->parent;
        }
    }
    // The reader stops at its first error and then reports atEnd, so the loop above ends and the
    // partial tree is dropped here.
    if (xml.hasError()) {
        ADD_FAILURE() << file.toStdString() << ": " << xml.errorString().toStdString();
        return nullptr;
    }
    return root;
}

}  // namespace kivtest
