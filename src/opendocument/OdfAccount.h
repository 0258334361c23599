#pragma once

#include "presentation/Account.h"

#include <QString>

#include <vector>

#include <pugixml.hpp>

// The account of an OpenDocument presentation after a run: where its parts still hold the find texts.
namespace qm::opendocument {

// One XML document to read: content.xml, styles.xml, meta.xml, an embedded object's content.xml, or a
// flat file's whole document.
struct AccountPart
{
    QString name;
    pugi::xml_node root;
};

// Every occurrence of the request's find texts in the parts, by place: paragraphs on slides (frames,
// groups, tables, notes), on master pages (masters), in charts (titles: charts; the chart's own table:
// chart data), alternative texts (svg:title, svg:desc), comments (annotations, their authors), the
// document's metadata (properties); anything else is "other". The places the run's scope holds were
// reached by the run and are not counted.
presentation::LeftCounts accountOf(const std::vector<AccountPart>& parts, const presentation::AccountRequest& request);

} // namespace qm::opendocument
