#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// Builds small OpenDocument presentations in code and reads their text back with a reader of its own
// (QXmlStreamReader), sharing nothing with the engine.
namespace odfkit {

// Where a text of the built deck lives.
struct DeckTexts
{
    QString frame; // paragraph content (XML) of a text box placed directly on slide 1
    QString group; // of a text box two groups deep
    QString cell; // of a table cell
    QString covered; // of a covered (merged away) cell, which is never text of the table
    QString notes; // of the slide's notes
    QString master; // of a text box on the master page
    QString chart; // of the chart's title
};

// content.xml holding the given pages (draw:page elements) and nothing else.
QByteArray contentWithPages(const QString& pagesXml);

// The parts of a presentation package: content.xml, styles.xml and "Object 1/content.xml".
QByteArray contentXml(const DeckTexts& texts);
QByteArray stylesXml(const DeckTexts& texts);
QByteArray chartXml(const QString& title);

struct PackageOptions
{
    bool templateType = false; // presentation-template
    bool encrypted = false; // the manifest holds encryption data
    bool signedPackage = false; // META-INF/documentsignatures.xml
    QString mimetype; // overrides the type when not empty
    QByteArray content; // overrides content.xml when not null
    bool omitContent = false;
};

// Writes a package: "mimetype" first and stored, then the manifest and the parts, deflated.
void writePackage(const QString& path, const DeckTexts& texts, const PackageOptions& options = {});
// Writes the same presentation as one flat XML file (.fodp).
void writeFlat(const QString& path, const DeckTexts& texts, const QString& mimetype = {});

// A paragraph with a text box on slide 1, for frame tests.
inline DeckTexts frameOnly(const QString& paragraph)
{
    DeckTexts t;
    t.frame = paragraph;
    return t;
}

// The visible text of every paragraph of an XML document, by place: "frame", "group", "cell",
// "covered", "notes", "master", "chart" (the name of the frame or object the builder gave it), spaces
// collapsed as the format says, text:s as spaces, text:tab as "\t", text:line-break as "\n".
QMap<QString, QStringList> placeTexts(const QByteArray& xml);
// All places of a package (content, styles and the chart object) or of a flat file.
QMap<QString, QStringList> packageTexts(const QString& path);
QMap<QString, QStringList> flatTexts(const QString& path);

// Every entry of a package in order: name, compression method and the stored bytes.
struct Entry
{
    QString name;
    int method = 0;
    QByteArray stored;
};
QList<Entry> entries(const QString& path);
// One entry, inflated.
QByteArray entryData(const QString& path, const QString& name);

} // namespace odfkit
