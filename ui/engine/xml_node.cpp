#include "ui/engine/xml_node.h"

#include <QXmlStreamReader>

namespace kiv {

QString XmlNode::attr(const QString& name) const {
    for (const auto& a : attrs)
        if (a.first == name) return a.second;
    return QString();
}

bool XmlNode::hasAttr(const QString& name) const {
    for (const auto& a : attrs)
        if (a.first == name) return true;
    return false;
}

XmlDocument ParseXml(const QByteArray& text) {
    XmlDocument doc;
    QXmlStreamReader reader(text);
    std::vector<XmlNode*> stack;
    int skipDepth = 0;  // levels below the depth limit being skipped
    bool depthReported = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (skipDepth > 0 || static_cast<int>(stack.size()) >= kMaxXmlDepth) {
                ++skipDepth;
                if (!depthReported) {
                    doc.error =
                        QStringLiteral("elements nested deeper than %1 levels were left out")
                            .arg(kMaxXmlDepth);
                    depthReported = true;
                }
                continue;
            }
            XmlNode* node;
            if (stack.empty()) {
                if (!doc.root.tag.isEmpty()) break;  // a second document element
                node = &doc.root;
            } else {
                stack.back()->children.emplace_back();
                node = &stack.back()->children.back();
            }
            node->tag = reader.name().toString();
            node->line = reader.lineNumber();
            for (const auto& a : reader.attributes())
                node->attrs.emplace_back(a.name().toString(), a.value().toString());
            stack.push_back(node);
        } else if (token == QXmlStreamReader::EndElement) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            if (!stack.empty()) stack.pop_back();
        }
    }
    if (reader.hasError()) {
        doc.error = QStringLiteral("line %1, column %2: %3")
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .arg(reader.errorString());
    }
    return doc;
}

}  // namespace kiv
