// Replacing beyond the slides' own text frames: the shapes inside groups (at any depth), the cells of
// tables, every text frame of each slide's notes page, and the master pages: each slide master, its
// notes master and the handout master. LibreOffice has no slide layouts as pages (a layout there is
// only an arrangement of placeholders on a slide), so a legacy deck's layouts have no text to reach.
// Charts and SmartArt are embedded objects in legacy decks and are left alone.

#include "DeckImpl.h"

#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XMasterPagesSupplier.hpp>
#include <com/sun/star/presentation/XHandoutMasterSupplier.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <com/sun/star/table/XMergeableCell.hpp>
#include <com/sun/star/table/XTable.hpp>

namespace qm::office {

using presentation::Place;
using presentation::PlaceCounts;
using presentation::Places;

namespace {

bool isGroup(const OUString& type)
{
    return type == "com.sun.star.drawing.GroupShape";
}

bool isTable(const OUString& type)
{
    return type == "com.sun.star.drawing.TableShape" || type == "com.sun.star.presentation.TableShape";
}

OUString typeOf(const Reference<css::drawing::XShape>& shape)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // getShapeType is the cheap way to tell kinds apart
    return shape->getShapeType();
#pragma GCC diagnostic pop
}

} // namespace

int DeckImpl::replaceInTable(const Reference<css::drawing::XShape>& shape, const Edit& edit)
{
    Reference<css::beans::XPropertySet> props(shape, UNO_QUERY_THROW);
    Reference<css::table::XTable> table(props->getPropertyValue("Model"), UNO_QUERY);
    if (!table.is())
        return 0;
    keep.push_back(table);
    int count = 0;
    const sal_Int32 rows = table->getRowCount();
    const sal_Int32 columns = table->getColumnCount();
    for (sal_Int32 row = 0; row < rows; ++row) {
        for (sal_Int32 column = 0; column < columns; ++column) {
            Reference<css::table::XCell> cell = table->getCellByPosition(column, row);
            keep.push_back(cell);
            // A cell covered by a merge shows nothing: its text is the merged cell's, met once.
            Reference<css::table::XMergeableCell> mergeable(cell, UNO_QUERY);
            if (mergeable.is() && mergeable->isMerged())
                continue;
            Reference<css::text::XText> text(cell, UNO_QUERY);
            if (text.is())
                count += replaceInText(text, edit.find, edit.replacement, edit.options);
        }
    }
    return count;
}

void DeckImpl::replaceInShapes(const Reference<css::container::XIndexAccess>& shapes, const Edit& edit, Place direct,
                               Place grouped, Place tables, PlaceCounts& counts)
{
    const sal_Int32 total = shapes->getCount();
    for (sal_Int32 i = 0; i < total; ++i) {
        Reference<css::drawing::XShape> shape(shapes->getByIndex(i), UNO_QUERY);
        if (!shape.is())
            continue;
        keep.push_back(shape);
        const OUString type = typeOf(shape);
        if (isGroup(type)) {
            Reference<css::container::XIndexAccess> members(shape, UNO_QUERY);
            if (members.is())
                replaceInShapes(members, edit, grouped, grouped, tables, counts);
        } else if (isTable(type)) {
            if (edit.places.testFlag(tables))
                counts[tables] += replaceInTable(shape, edit);
        } else if (direct != Place::Frames && edit.places.testFlag(direct) && isTextFrameShapeType(type)) {
            Reference<css::text::XText> text(shape, UNO_QUERY);
            if (text.is()) {
                keep.push_back(text);
                counts[direct] += replaceInText(text, edit.find, edit.replacement, edit.options);
            }
        }
    }
}

PlaceCounts DeckImpl::applyPlaces(const Edit& edit)
{
    PlaceCounts counts;
    const Places places = edit.places;
    const int slideTotal = static_cast<int>(pages->getCount());
    for (int slide = 1; slide <= slideTotal; ++slide) {
        const Reference<css::container::XIndexAccess> page = pageAt(slide);
        // The slide's own frames belong to replace(); its groups and tables are reached here.
        if (places.testAnyFlags(Place::Groups | Place::Tables))
            replaceInShapes(page, edit, Place::Frames, Place::Groups, Place::Tables, counts);
        if (places.testFlag(Place::Notes)) {
            Reference<css::presentation::XPresentationPage> presentationPage(page, UNO_QUERY);
            if (presentationPage.is()) {
                Reference<css::container::XIndexAccess> notes(presentationPage->getNotesPage(), UNO_QUERY);
                if (notes.is()) {
                    keep.push_back(notes);
                    replaceInShapes(notes, edit, Place::Notes, Place::Notes, Place::Notes, counts);
                }
            }
        }
    }
    if (places.testFlag(Place::Masters)) {
        std::vector<Reference<css::container::XIndexAccess>> masterPages;
        Reference<css::drawing::XMasterPagesSupplier> masterSupplier(document, UNO_QUERY_THROW);
        Reference<css::container::XIndexAccess> masters(masterSupplier->getMasterPages(), UNO_QUERY_THROW);
        keep.push_back(masters);
        for (sal_Int32 i = 0; i < masters->getCount(); ++i) {
            Reference<css::container::XIndexAccess> master(masters->getByIndex(i), UNO_QUERY_THROW);
            masterPages.push_back(master);
            // Each slide master has a notes master of its own.
            Reference<css::presentation::XPresentationPage> presentationMaster(master, UNO_QUERY);
            if (presentationMaster.is()) {
                Reference<css::container::XIndexAccess> notesMaster(presentationMaster->getNotesPage(), UNO_QUERY);
                if (notesMaster.is())
                    masterPages.push_back(notesMaster);
            }
        }
        Reference<css::presentation::XHandoutMasterSupplier> handoutSupplier(document, UNO_QUERY);
        if (handoutSupplier.is()) {
            Reference<css::container::XIndexAccess> handout(handoutSupplier->getHandoutMasterPage(), UNO_QUERY);
            if (handout.is())
                masterPages.push_back(handout);
        }
        for (const auto& masterPage : masterPages) {
            keep.push_back(masterPage);
            replaceInShapes(masterPage, edit, Place::Masters, Place::Masters, Place::Masters, counts);
        }
    }
    return counts;
}

PlaceCounts DeckImpl::replaceInPlaces(Places places, const QString& find, const QString& replacement,
                                      presentation::MatchOptions options)
{
    // The slides' own frames go through replace(); charts and SmartArt are embedded objects here.
    places &= Place::Groups | Place::Tables | Place::Notes | Place::Masters;
    const Edit edit {0,
                     0,
                     QString(find).replace(QChar(u'\n'), QChar(u'\v')),
                     QString(replacement).replace(QChar(u'\n'), QChar(u'\v')),
                     options,
                     places};
    if (places.toInt() == 0 || edit.find.isEmpty())
        return {};
    try {
        const PlaceCounts counts = run([&] { return applyPlaces(edit); });
        if (counts.total() > 0)
            journal.push_back(edit); // one that replaced nothing changes nothing when made again
        return counts;
    } catch (const css::uno::Exception& e) {
        throw OfficeError(qm::describe(
            path, QStringLiteral("could not replace text beyond the slides' own frames: %1").arg(describeUno(e))));
    }
}

} // namespace qm::office
