// A deck's life in the office: load (hidden, read-only, no macros, no prompts), replay after a
// restart, slide and shape look-up, save as a checked PowerPoint 97-2003 file, close.

#include "DeckImpl.h"

#include "common/AtomicFile.h"
#include "common/FileIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/util/XCloseable.hpp>

namespace qm::office {

namespace {

// Filter names that the office reports in the model's FilterName argument for decks, shows and
// templates. load() compares the filter it reads against all three to tell an older deck apart,
// and saveAs() writes older decks with kPresentationFilter.
const char* const kPresentationFilter = "MS PowerPoint 97";
const char* const kShowFilter = "MS PowerPoint 97 AutoPlay";
const char* const kTemplateFilter = "MS PowerPoint 97 Vorlage";
// How long the office gets to close one document; a loss or any other failure while closing is
// swallowed in closeDocument().
constexpr milliseconds kCloseLimit {10000};

} // namespace

// The comparison is exact and case-sensitive against the list, so any type not listed, an unknown
// one included, counts as having a text frame. For example, "com.sun.star.drawing.GroupShape"
// gives false and "com.sun.star.drawing.TextShape" gives true.
bool isTextFrameShapeType(const OUString& type)
{
    static const char* const kExcluded[] = {
        "com.sun.star.drawing.GroupShape",
        "com.sun.star.drawing.TableShape",
        "com.sun.star.presentation.TableShape",
        "com.sun.star.drawing.GraphicObjectShape",
        "com.sun.star.presentation.GraphicObjectShape",
        "com.sun.star.drawing.OLE2Shape",
        "com.sun.star.presentation.OLE2Shape",
        "com.sun.star.presentation.ChartShape",
        "com.sun.star.presentation.CalcShape",
        "com.sun.star.drawing.MediaShape",
        "com.sun.star.presentation.MediaShape",
        "com.sun.star.drawing.PluginShape",
        "com.sun.star.drawing.AppletShape",
        "com.sun.star.drawing.Shape3DSceneObject",
        "com.sun.star.drawing.PageShape",
        "com.sun.star.presentation.PageShape",
    };
    for (const char* excluded : kExcluded) {
        if (type.equalsAscii(excluded))
            return false;
    }
    return true;
}

DeckImpl::DeckImpl(OfficeBackendImpl& session, const QString& source)
    : s(session)
    , path(source)
    , format(QStringLiteral("PowerPoint 97-2003 binary presentation"))
{ }

DeckImpl::~DeckImpl()
{
    close();
}

QString DeckImpl::lossDescription(const OfficeLost& loss) const
{
    // The limit is in milliseconds and divided by 1000.0 for the message, so 120000 shows as "120"
    // and 1500 as "1.5".
    return loss.timedOut ? QStringLiteral("LibreOffice did not finish within the time limit of %1 s")
                               .arg(QString::number(s.limit.count() / 1000.0))
                         : QStringLiteral("LibreOffice ended unexpectedly");
}

void DeckImpl::load()
{
    // References from an earlier load point into an office that may have been replaced, so they
    // are dropped before anything else. The generation is recorded after ensureStarted() so that
    // run() reloads once the session starts another office.
    forget();
    s.ensureStarted();
    generation = s.generation;
    // The handler records whether the office asked for a password; a failed or empty load is then
    // reported as a password-protected file rather than as a read failure.
    rtl::Reference<AbortingHandler> handler = new AbortingHandler;
    const css::uno::Sequence<css::beans::PropertyValue> args = properties({
        property("Hidden", css::uno::Any(true)),
        property("ReadOnly", css::uno::Any(true)),
        property("MacroExecutionMode", css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
        property("UpdateDocMode", css::uno::Any(css::document::UpdateDocMode::NO_UPDATE)),
        property("InteractionHandler", css::uno::Any(Reference<css::task::XInteractionHandler>(handler.get()))),
    });
    Reference<css::lang::XComponent> loaded;
    try {
        loaded = guarded([&] {
            Reference<css::frame::XComponentLoader> loader(s.desktop, UNO_QUERY_THROW);
            return loader->loadComponentFromURL(fileUrl(path), "_blank", 0, args);
        });
    } catch (const css::uno::Exception& e) {
        if (handler->passwordAsked)
            throw OfficeError(qm::passwordProtected(path));
        throw OfficeError(
            qm::describe(path, QStringLiteral("LibreOffice could not read the file: %1").arg(toQ(e.Message))));
    }
    // A load that ends without an exception but returns no component is treated like a failed
    // read.
    if (!loaded.is()) {
        if (handler->passwordAsked)
            throw OfficeError(qm::passwordProtected(path));
        throw OfficeError(qm::describe(
            path, QStringLiteral("LibreOffice could not read the file: it is damaged or not a presentation")));
    }
    // The document is stored before the presentation check so that closeDocument() can close a
    // file the office opened as something else.
    document = loaded;
    const bool presentation = guarded([&] {
        Reference<css::lang::XServiceInfo> info(loaded, UNO_QUERY);
        return info.is() && info->supportsService("com.sun.star.presentation.PresentationDocument");
    });
    if (!presentation) {
        closeDocument();
        throw OfficeError(qm::describe(path, QStringLiteral("LibreOffice read the file, but not as a presentation")));
    }
    // If several FilterName arguments are present, the last one wins; with none, filter stays
    // empty and the deck counts as older.
    guarded([&] {
        Reference<css::frame::XModel> model(document, UNO_QUERY_THROW);
        filter.clear();
        for (const auto& a : model->getArgs()) {
            OUString name;
            if (a.Name == "FilterName" && (a.Value >>= name))
                filter = toQ(name);
        }
        Reference<css::drawing::XDrawPagesSupplier> supplier(document, UNO_QUERY_THROW);
        pages.set(supplier->getDrawPages(), UNO_QUERY_THROW);
    });
    // The office read the file with one of its PowerPoint filters; anything older than PowerPoint 97
    // comes through another and is written back as PowerPoint 97-2003.
    if (filter != QLatin1String(kPresentationFilter) && filter != QLatin1String(kShowFilter)
        && filter != QLatin1String(kTemplateFilter)) {
        // From now on saveAs() writes the deck with kPresentationFilter instead of the filter it
        // was read with.
        older = true;
        format = QStringLiteral("presentation older than PowerPoint 97 (read by LibreOffice as \"%1\")").arg(filter);
    }
    // On a first load the journal is empty. After a restart, each recorded edit is made again in
    // its order, each one under guarded(), so the replay draws on the same time budget as the
    // original work. The counts it returns are not needed here.
    for (const Edit& edit : journal)
        guarded([&] { return applyEdit(edit); });
}

// Drops every reference to the document without talking to the office (used once it is gone).
void DeckImpl::forget()
{
    slides.clear();
    pages.clear();
    keep.clear();
    document.clear();
}

void DeckImpl::closeDocument()
{
    // A remote close is tried only when the document belongs to the current office and a process
    // is alive; a document from a replaced or dead office is only forgotten.
    if (document.is() && generation == s.generation && s.pid > 0) {
        try {
            s.call(kCloseLimit, [&] {
                Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
                if (closeable.is())
                    closeable->close(true);
                else
                    document->dispose();
            });
        } catch (const OfficeLost&) {
            // The office is gone; the session starts another when it is next needed.
        } catch (...) { }
    }
    // Released only now: dropping text or cursor references before the document is closed has made
    // the office abort inside the PowerPoint export.
    forget();
}

// Slides are 1-based. The total is read again on each call, and the cache grows to it lazily. For
// example, asking for slide 4 of a 3-slide deck gives "there is no slide 4 (the deck has 3)".
Reference<css::container::XIndexAccess> DeckImpl::pageAt(int slide)
{
    const int total = pages->getCount();
    if (slide < 1 || slide > total)
        throw OfficeError(
            qm::describe(path, QStringLiteral("there is no slide %1 (the deck has %2)").arg(slide).arg(total)));
    if (slides.size() < static_cast<size_t>(total))
        slides.resize(total);
    auto& page = slides[slide - 1];
    if (!page.is())
        page.set(pages->getByIndex(slide - 1), UNO_QUERY_THROW);
    return page;
}

// Shapes are 1-based within their slide. Every shape handed out is pushed onto keep, even one
// fetched before, so that it outlives every use until closeDocument().
Reference<css::drawing::XShape> DeckImpl::shapeAt(int slide, int shape)
{
    const Reference<css::container::XIndexAccess> page = pageAt(slide);
    const int total = page->getCount();
    if (shape < 1 || shape > total)
        throw OfficeError(qm::describe(
            path, QStringLiteral("slide %1 has no shape %2 (it has %3)").arg(slide).arg(shape).arg(total)));
    Reference<css::drawing::XShape> result(page->getByIndex(shape - 1), UNO_QUERY_THROW);
    keep.push_back(result);
    return result;
}

Reference<css::text::XText> DeckImpl::textOf(int slide, int shape)
{
    Reference<css::drawing::XShape> found = shapeAt(slide, shape);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // getShapeType is the cheap way to tell kinds apart
    // Excluded kinds give a null result before any XText query, so groups, tables and the other
    // listed kinds are never read as a single frame here.
    if (!isTextFrameShapeType(found->getShapeType()))
        return {};
#pragma GCC diagnostic pop
    Reference<css::text::XText> text(found, UNO_QUERY);
    if (text.is())
        keep.push_back(text);
    return text;
}

Reference<css::text::XText> DeckImpl::requireText(int slide, int shape)
{
    Reference<css::text::XText> text = textOf(slide, shape);
    if (!text.is())
        throw OfficeError(
            qm::describe(path, QStringLiteral("shape %1 on slide %2 has no text frame").arg(shape).arg(slide)));
    return text;
}

int DeckImpl::slideCount()
{
    try {
        // Going through run() means a lost office is restarted, the deck reloaded and the count
        // tried again; UNO exceptions become an OfficeError that names the path.
        return run([&] { return static_cast<int>(pages->getCount()); });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(qm::describe(path, QStringLiteral("could not count the slides: %1").arg(describeUno(e))));
    }
}

int DeckImpl::shapeCount(int slide)
{
    try {
        return run([&] { return static_cast<int>(pageAt(slide)->getCount()); });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(qm::describe(
            path, QStringLiteral("could not count the shapes of slide %1: %2").arg(slide).arg(describeUno(e))));
    }
}

bool DeckImpl::hasTextFrame(int slide, int shape)
{
    try {
        return run([&] { return textOf(slide, shape).is(); });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(qm::describe(
            path,
            QStringLiteral("could not inspect shape %1 on slide %2: %3").arg(shape).arg(slide).arg(describeUno(e))));
    }
}

void DeckImpl::saveAs(const QString& target)
{
    // Checked before the empty-journal copy, so even an unchanged deck is never written onto its
    // own source.
    if (qm::isSameFile(target, path))
        throw OfficeError(qm::describe(
            target, QStringLiteral("could not write: it is the source file %1, which is never overwritten").arg(path)));
    // Nothing replaced: the result is the source, byte for byte, as the native editors write it; the
    // office does not rewrite it.
    if (journal.empty()) {
        // AtomicFile is opened, filled from the source and committed; any failing step reports
        // AtomicFile's error string.
        qm::AtomicFile copy(target);
        if (!copy.open() || !copy.writeFrom(path) || !copy.commit())
            throw OfficeError(qm::describe(target, QStringLiteral("could not write: %1").arg(copy.errorString())));
        return;
    }
    // The office writes into its own private folder (its lock and temporary files stay there too);
    // the result is then copied beside the target and renamed over it whole, so a failure or a killed
    // run leaves whatever was at the target as it was, and nothing of the office in its folder.
    const QString scratch = s.scratchFolder();
    // Empty when the session has no profile, which is before the first start and after shutdown().
    if (scratch.isEmpty())
        throw OfficeError(qm::describe(target, QStringLiteral("could not write: LibreOffice is not running")));
    // The name takes 12 hex digits of a UUID without braces, such as "stored-3f2a9c1b7d4e.out", so
    // saves into the same scratch folder do not collide.
    const QString stored
        = scratch + QStringLiteral("/stored-%1.out").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    struct Removed
    {
        QString path;
        // This destructor deletes the scratch output on every way out of saveAs(), thrown errors
        // included.
        ~Removed() { QFile::remove(path); }
    } removeStored {stored};
    try {
        run([&] {
            // An older deck is written as a PowerPoint 97-2003 presentation; any other keeps its
            // own filter, so a show stays a show and a template stays a template.
            const QString saveFilter = older ? QString::fromLatin1(kPresentationFilter) : filter;
            const css::uno::Sequence<css::beans::PropertyValue> args = properties({
                property("FilterName", css::uno::Any(toOU(saveFilter))),
                property("Overwrite", css::uno::Any(true)),
            });
            Reference<css::frame::XStorable> storable(document, UNO_QUERY_THROW);
            storable->storeToURL(fileUrl(stored), args);
        });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(
            qm::describe(target, QStringLiteral("LibreOffice could not write the file: %1").arg(describeUno(e))));
    }
    QFile written(stored);
    QByteArray head;
    // If the file cannot be opened, head stays empty and fails the signature check below, as a
    // short or foreign file does.
    if (written.open(QIODevice::ReadOnly))
        head = written.read(qm::ole2Signature().size());
    written.close();
    if (head != qm::ole2Signature())
        throw OfficeError(qm::describe(target, QStringLiteral("LibreOffice wrote no PowerPoint file")));
    // Only output that passes the check reaches the target, through the same atomic write as the
    // unchanged case.
    qm::AtomicFile result(target);
    if (!result.open() || !result.writeFrom(stored) || !result.commit())
        throw OfficeError(qm::describe(target, QStringLiteral("could not write: %1").arg(result.errorString())));
}

void DeckImpl::close()
{
    // A second call finds no document and only clears already empty containers.
    closeDocument();
}

} // namespace qm::office
