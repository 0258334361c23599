/*
 * Reads OOXML parts by element local name, so one lookup matches any prefix and serves
 * Transitional and Strict documents alike without namespace handling. Path helpers map a part to
 * its folder and relationships part and resolve relationship targets against it. Text helpers
 * gather every t element or flatten one paragraph's runs, breaks and fields.
 */
#pragma once

// Private to the test kit: reading XML by local names only (no namespaces, none of the library's code)
// and following a part's relationships, shared by the slide-text and the place-text readers.

#include "TestKit.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <cstring>

namespace testkit::xml {

inline const char* const kTransitional[] = {"http://schemas.openxmlformats.org/presentationml/2006/main",
                                            "http://schemas.openxmlformats.org/drawingml/2006/main",
                                            "http://schemas.openxmlformats.org/officeDocument/2006/relationships"};
inline const char* const kStrict[]
    = {"http://purl.oclc.org/ooxml/presentationml/main", "http://purl.oclc.org/ooxml/drawingml/main",
       "http://purl.oclc.org/ooxml/officeDocument/relationships"};

inline QString namespaces(Flavour flavour)
{
    // Both tables bind p, a and r in this order.
    const auto* ns = flavour == Flavour::Strict ? kStrict : kTransitional;
    return QStringLiteral(R"( xmlns:p="%1" xmlns:a="%2" xmlns:r="%3")")
        .arg(QLatin1String(ns[0]), QLatin1String(ns[1]), QLatin1String(ns[2]));
}

// "a:t" gives "t"; a name without a colon is returned whole.
inline const char* local(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

inline bool named(pugi::xml_node n, const char* localName)
{
    return n.type() == pugi::node_element && std::strcmp(local(n.name()), localName) == 0;
}

inline pugi::xml_node childNamed(pugi::xml_node n, const char* localName)
{
    for (pugi::xml_node c : n.children()) {
        if (named(c, localName)) {
            return c;
        }
    }
    return {};
}

inline QString partFolder(const QString& part)
{
    // "ppt/slides/slide1.xml" gives "ppt/slides/"; a name without a slash gives "".
    return part.left(part.lastIndexOf(QLatin1Char('/')) + 1);
}

inline QString relsOf(const QString& part)
{
    // "ppt/slides/slide1.xml" gives "ppt/slides/_rels/slide1.xml.rels".
    return partFolder(part) + QLatin1String("_rels/") + part.mid(part.lastIndexOf(QLatin1Char('/')) + 1)
        + QLatin1String(".rels");
}

inline QString resolve(const QString& base, const QString& target)
{
    // A leading slash marks a package-absolute target; otherwise "../media/a.png" from
    // "ppt/slides/slide1.xml" cleans to "ppt/media/a.png".
    if (target.startsWith(QLatin1Char('/'))) {
        return target.mid(1);
    }
    return QDir::cleanPath(partFolder(base) + target);
}

inline void collectTexts(pugi::xml_node n, QStringList& out)
{
    for (pugi::xpath_node x : n.select_nodes(".//*[local-name()='t']")) {
        out << QString::fromUtf8(x.node().child_value());
    }
}

inline QString paragraphText(pugi::xml_node p)
{
    QString text;
    // Only direct children count; a run without t adds "", as a null node's value is empty.
    for (pugi::xml_node c : p.children()) {
        if (named(c, "r")) {
            text += QString::fromUtf8(childNamed(c, "t").child_value());
        } else if (named(c, "br")) {
            text += QLatin1Char('\v');
        } else if (named(c, "fld")) {
            text += QChar(0x1F);
        }
    }
    return text;
}

} // namespace testkit::xml
