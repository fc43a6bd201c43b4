#pragma once
// A small element tree read from layout XML (internal to the engine).
// Reading never fails outright: on malformed input the tree holds what came
// before the fault and error describes it.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kiv {

struct XmlNode {
    QString tag;
    std::vector<std::pair<QString, QString>> attrs;
    std::vector<XmlNode> children;
    qint64 line = 0;

    // Attribute by exact (lower-case) name; empty when absent.
    QString attr(const QString& name) const;
    bool hasAttr(const QString& name) const;
};

struct XmlDocument {
    XmlNode root;   // the document element (tag empty when there was none)
    QString error;  // empty when the text was well formed
};

// Nesting deeper than this is cut off (and reported), so hostile input
// cannot exhaust the stack.
constexpr int kMaxXmlDepth = 64;

XmlDocument ParseXml(const QByteArray& text);

}  // namespace kiv
