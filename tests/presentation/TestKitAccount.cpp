// The test kit's deck with text in every place a find text can hide beyond the places a run replaces.

#include "TestKit.h"
#include "TestKitXml.h"

namespace testkit {

namespace {

// Declaration put at the head of every part this function adds, except the custom XML item, which
// is written without one.
const char* const kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

} // namespace

// Starts from placesDeckEntries with the default flavour, so the parts added here declare the
// transitional namespace wherever they use one. It then appends comment, property, custom XML and
// thumbnail entries, whose text lies beyond any place. With word "Harbour", the groups place holds
// the paragraph "Harbour groups".
Entries accountDeckEntries(const QString& word)
{
    // One paragraph of one run with no extra rPr attributes: R(QString(), ...) leaves only lang on
    // a:rPr.
    const auto p = [&word](const QString& rest) { return P(R(QString(), word + rest)); };
    QMap<QString, QString> paragraphs;
    // Every listed place gets "<word> <place>"; frames is handled below because it takes a second
    // paragraph.
    for (const char* place : {"groups", "tables", "notes", "masters", "charts", "smartart"}) {
        paragraphs.insert(QLatin1String(place), p(QLatin1Char(' ') + QLatin1String(place)));
    }
    // A field the matching treats as one unit keeps its text whatever the scope.
    paragraphs.insert(QStringLiteral("frames"), p(QStringLiteral(" frames")) + P(field(word)));
    Entries entries = placesDeckEntries(paragraphs);
    const QString decl = QLatin1String(kDeclaration);
    const QString p188 = QStringLiteral("http://schemas.microsoft.com/office/powerpoint/2018/8/main");
    entries.append({QStringLiteral("ppt/commentAuthors.xml"),
                    (decl
                     + QStringLiteral("<p:cmAuthorLst xmlns:p=\"%1\"><p:cmAuthor id=\"0\" name=\"%2 Person\" "
                                      "initials=\"HP\" lastIdx=\"1\" clrIdx=\"0\"/></p:cmAuthorLst>")
                           .arg(QLatin1String(xml::kTransitional[0]), word))
                        .toUtf8()});
    // The first letter is written as a decimal character reference of its UTF-16 code unit, and
    // the rest as plain text. For "Harbour" that gives "&#72;arbour", so only a reader that
    // resolves references sees the word whole. The chained arg calls fill %2 and then %3 in turn.
    entries.append({QStringLiteral("ppt/comments/comment1.xml"),
                    (decl
                     + QStringLiteral("<p:cmLst xmlns:p=\"%1\"><p:cm authorId=\"0\" dt=\"2024-01-01T00:00:00\" "
                                      "idx=\"1\"><p:pos x=\"10\" y=\"10\"/><p:text>Ask &#%2;%3 first</p:text></p:cm>"
                                      "</p:cmLst>")
                           .arg(QLatin1String(xml::kTransitional[0]))
                           .arg(word.at(0).unicode())
                           .arg(word.mid(1)))
                        .toUtf8()});
    // The word's runs are split after three characters, so "Harbour" becomes the runs "Har" and
    // "bour replied".
    entries.append({QStringLiteral("ppt/comments/modernComment_100_1.xml"),
                    (decl
                     + QStringLiteral("<p188:cmLst xmlns:a=\"%1\" xmlns:p188=\"%2\"><p188:cm id=\"{1}\" "
                                      "authorId=\"{2}\"><p188:txBody><a:bodyPr/><a:lstStyle/>%3</p188:txBody>"
                                      "</p188:cm></p188:cmLst>")
                           .arg(QLatin1String(xml::kTransitional[1]), p188,
                                P(R(QString(), word.left(3)) + R(QString(), word.mid(3) + " replied"))))
                        .toUtf8()});
    entries.append(
        {QStringLiteral("docProps/core.xml"),
         (decl
          + QStringLiteral("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                           "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>%1 "
                           "plans</dc:title><dc:creator>%1 Person</dc:creator><cp:revision>2</cp:revision>"
                           "</cp:coreProperties>")
                .arg(word))
             .toUtf8()});
    // The second title of parts repeats the frames paragraph "<word> frames", and the company is
    // "<word> Ltd".
    entries.append(
        {QStringLiteral("docProps/app.xml"),
         (decl
          + QStringLiteral("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-"
                           "properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "docPropsVTypes\"><Slides>1</Slides><TitlesOfParts><vt:vector size=\"2\" "
                           "baseType=\"lpstr\"><vt:lpstr>Office Theme</vt:lpstr><vt:lpstr>%1 frames</vt:lpstr>"
                           "</vt:vector></TitlesOfParts><Company>%1 Ltd</Company></Properties>")
                .arg(word))
             .toUtf8()});
    entries.append({QStringLiteral("customXml/item1.xml"),
                    QStringLiteral("<data><client code=\"%1\">%1 Ltd</client></data>").arg(word).toUtf8()});
    // A binary entry, not XML, so readers that pick parts by the ".xml" suffix pass over it.
    entries.append({QStringLiteral("docProps/thumbnail.jpeg"), QByteArray("\xFF\xD8\xFF\xE0 not a real picture")});
    return entries;
}

} // namespace testkit
