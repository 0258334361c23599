/*
 * Counts where an OpenDocument presentation's XML parts still hold the request's find texts,
 * grouped by the place each occurrence sits in. accountOf passes every part that has a root to a
 * single Walk. The Walk descends each tree recursively and gives every element a place, taken from
 * its own tag or else inherited from its parent, and it numbers draw:page elements as slides
 * within the part. Paragraph and heading text, SVG titles and descriptions, and plain metadata and
 * comment elements are matched against each distinct find. Every hit is added to the shared
 * LeftCounts with its find index, place, slide, part name, text and match.
 */
#include "opendocument/OdfAccount.h"

#include "opendocument/OdfText.h"

#include <cstring>

namespace qm::opendocument {

namespace {

using presentation::LeftPlace;

constexpr const char* kSvg = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
constexpr const char* kMeta = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";

// The local part of an element's name ("text:p" -> "p").
const char* localName(pugi::xml_node node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

class Walk
{
public:
    Walk(const presentation::AccountRequest& request, presentation::LeftCounts& out)
        : m_request(request)
        , m_finds(presentation::distinctFinds(request.finds, request.options))
        , m_out(out)
    {
        // The finds are deduplicated first, so k below indexes this list and not request.finds.
        for (QString& f : m_finds)
            f.replace(QLatin1Char('\n'), QLatin1Char('\v')); // a line break reads "\v" in paragraphs
    }

    void part(const AccountPart& p)
    {
        // The slide counter restarts for each part, so slide numbers are relative to the part they
        // appear in.
        m_part = p.name;
        m_slide = 0;
        visit(p.root, LeftPlace::Other, 0);
    }

private:
    // True when the run's scope holds place: the run reached it, so nothing there is counted.
    bool reached(LeftPlace place) const
    {
        // The first Place that maps to this LeftPlace decides. A LeftPlace that no Place maps to,
        // such as Other, is never treated as reached and is always counted.
        for (const presentation::Place p : presentation::kAllPlaces) {
            if (presentation::leftPlaceOf(p) == place)
                return bool(m_request.scope & p);
        }
        return false;
    }

    void count(const QString& text, LeftPlace place, int slide)
    {
        if (text.isEmpty() || reached(place))
            return;
        for (int k = 0; k < int(m_finds.size()); ++k) {
            // Empty finds are skipped rather than removed so that k keeps matching the find's
            // position.
            if (m_finds[k].isEmpty())
                continue;
            for (const presentation::Match& m : presentation::findMatches(text, m_finds[k], m_request.options))
                m_out.add({k, place, slide, m_part, text, m});
        }
    }

    // The text an element holds directly (its character data children).
    static QString ownText(pugi::xml_node node)
    {
        QString text;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                text += QString::fromUtf8(c.value());
        }
        return text;
    }

    void visit(pugi::xml_node node, LeftPlace place, int slide)
    {
        using namespace odf;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            // The continue means a paragraph's children are never visited on their own, so
            // anything nested inside a paragraph is counted only through paragraphText.
            if (is(c, ns::Text, "p") || is(c, ns::Text, "h")) {
                count(paragraphText(c), place, slide);
                continue;
            }
            if (is(c, kSvg, "title") || is(c, kSvg, "desc")) {
                count(ownText(c), LeftPlace::AltText, slide);
                continue;
            }
            LeftPlace inner = place;
            int innerSlide = slide;
            if (is(c, ns::Draw, "page")) {
                inner = LeftPlace::Frames;
                // For example, the third draw:page gets slide 3 and Frames. A table.table in a
                // frame below it inherits slide 3 and becomes Tables.
                innerSlide = ++m_slide;
            } else if (is(c, ns::Presentation, "notes")) {
                inner = LeftPlace::Notes;
            } else if (is(c, ns::Draw, "g") && place == LeftPlace::Frames) {
                inner = LeftPlace::Groups;
            } else if (is(c, ns::Table, "table")) {
                // A table under any other place keeps that place, for instance Notes or Masters.
                if (place == LeftPlace::Frames || place == LeftPlace::Groups)
                    inner = LeftPlace::Tables;
                else if (place == LeftPlace::Charts)
                    inner = LeftPlace::ChartData;
            } else if (std::strcmp(localName(c), "annotation") == 0) {
                inner = LeftPlace::Comments;
            } else if (is(c, ns::Style, "master-page")) {
                inner = LeftPlace::Masters;
                // Master-page content is reported with slide 0 because it belongs to no slide.
                innerSlide = 0;
            } else if (is(c, ns::Office, "meta")) {
                inner = LeftPlace::Properties;
            } else if (is(c, ns::Chart, "chart")) {
                inner = LeftPlace::Charts;
            } else if (place == LeftPlace::Properties || (place == LeftPlace::Comments && !inNamespace(c, ns::Text))) {
                // Metadata and a comment's author and date are plain elements.
                if (!is(c, kMeta, "document-statistic"))
                    count(ownText(c), place, slide);
            }
            visit(c, inner, innerSlide);
        }
    }

    const presentation::AccountRequest& m_request;
    QStringList m_finds;
    presentation::LeftCounts& m_out;
    QString m_part;
    int m_slide = 0;
};

} // namespace

presentation::LeftCounts accountOf(const std::vector<AccountPart>& parts, const presentation::AccountRequest& request)
{
    presentation::LeftCounts out;
    Walk walk(request, out);
    for (const AccountPart& p : parts) {
        // A part whose root is null is skipped.
        if (p.root)
            walk.part(p);
    }
    return out;
}

} // namespace qm::opendocument
