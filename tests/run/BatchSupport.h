#pragma once

// Shared by the tests that run the built quillmere-batch: starting it, decks and trees they build, and
// reading its reports.

#include "CorpusSupport.h"
#include "ProgramRun.h"
#include "TestKit.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

inline ProgramResult runBatch(const QStringList& args)
{
    return runProgram(QStringLiteral(QM_BATCH_PROGRAM), args);
}

// Whole-word occurrences of word in texts: neither neighbour is a letter, mark, digit or "_" (the
// text's ends count as non-word), left to right without overlaps, as a person counts them.
inline int wholeWords(const QStringList& texts, const QString& word, Qt::CaseSensitivity cs)
{
    const auto isWord
        = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c.category() == QChar::Punctuation_Connector; };
    int count = 0;
    for (const QString& text : texts) {
        for (qsizetype at = text.indexOf(word, 0, cs); at >= 0;) {
            const qsizetype end = at + word.size();
            if ((at > 0 && isWord(text[at - 1])) || (end < text.size() && isWord(text[end]))) {
                at = text.indexOf(word, at + 1, cs);
                continue;
            }
            ++count;
            at = text.indexOf(word, end, cs);
        }
    }
    return count;
}

// A report line without what the account of the run adds ("; N left outside the scope: ...", the
// thumbnail note), for the tests of what was replaced.
inline QString withoutLeft(QString line)
{
    static const QRegularExpression account(
        QStringLiteral("(; \\d+ left outside the scope: [^;\n]*)?(; the saved thumbnail shows the slide before the "
                       "change)?(\n?)$"));
    return line.replace(account, QStringLiteral("\\3"));
}

// A deck with "slide slideshow Slide" in a frame placed on the slide, "slide" in a frame inside a
// group and in a table cell.
inline void writePlacesDeck(const QString& path)
{
    const auto para = [](const char* text) {
        return QStringLiteral("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>%1</a:t></a:r></a:p>").arg(QLatin1String(text));
    };
    const QString group = QStringLiteral("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"10\" name=\"Group\"/><p:cNvGrpSpPr/>"
                                         "<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%1</p:grpSp>")
                              .arg(testkit::textBox(para("slide"), 11));
    const QString table
        = QStringLiteral("<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"20\" name=\"Table\"/>"
                         "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/>"
                         "<a:ext cx=\"914400\" cy=\"370840\"/></p:xfrm><a:graphic><a:graphicData "
                         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblGrid>"
                         "<a:gridCol w=\"914400\"/></a:tblGrid><a:tr h=\"370840\"><a:tc><a:txBody><a:bodyPr/>"
                         "%1</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>"
                         "</p:graphicFrame>")
              .arg(para("slide"));
    testkit::writeZip(
        path,
        testkit::deckEntries({testkit::slide(testkit::textBox(para("slide slideshow Slide"), 2) + group + table)}));
}

// Every entry below folder, with its size and modification time: what a run that writes nothing
// leaves exactly as it was (no output, no temporary file, no folder).
inline QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.append(QStringLiteral("%1 %2 %3")
                           .arg(QDir(folder).relativeFilePath(info.filePath()))
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    entries.sort();
    return entries;
}

// The run's JSON summary; fails the test when it does not parse.
inline QJsonObject summaryOf(const ProgramResult& r)
{
    QJsonParseError error;
    const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError)
        QTest::qFail(qPrintable(QStringLiteral("no JSON summary: ") + r.out + r.err), __FILE__, __LINE__);
    return summary;
}

// What a dry run must agree on with the real run, per file: the outcome and the counts per pair and
// place (the error description of a failure too); whether an output was written is the real run's.
inline QJsonObject countsOf(QJsonObject file)
{
    for (const char* key : {"output", "unchanged", "seconds", "note", "matches"})
        file.remove(QLatin1String(key));
    return file;
}

// Every file below folder (links not followed), relative to it, sorted; folders end in "/".
inline QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.append(QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() ? "/" : ""));
    }
    out.sort();
    return out;
}

// Outputs sent to one place: a name written earlier in the same run counts like a listed file, so no
// output of the run replaces another; a result left by an earlier run is replaced. "a" and "b" are
// a/typical.pptx (Recipe Cards) and b/typical.pptx (Quarterly Review); outputs are relative to the
// test folder, one per listed file.

// count copies of the shipped samples in folder under names deck-000.pptx..., with a broken deck among them.
inline QStringList generatedDecks(const QString& folder, int count)
{
    const QStringList samples {"Garden Club.pptx", "Quarterly Review.pptx", "Recipe Cards.pptx"};
    QStringList sources;
    for (int i = 0; i < count; ++i) {
        const QString source = QStringLiteral("%1/deck-%2.pptx").arg(folder).arg(i, 3, 10, QChar(u'0'));
        if (i == 4)
            truncatedCopy(sampleDeck(samples[0]), source);
        else
            copyDeck(sampleDeck(samples[i % samples.size()]), source);
        sources.append(source);
    }
    return sources;
}

// The JSON of a report with the timings and the job count taken out, for comparing runs.
inline QByteArray withoutTimings(QJsonObject o)
{
    o.remove(QStringLiteral("seconds"));
    o.remove(QStringLiteral("jobs"));
    QJsonArray files;
    for (const QJsonValue& f : o.value(QStringLiteral("files")).toArray()) {
        QJsonObject file = f.toObject();
        file.remove(QStringLiteral("seconds"));
        files.append(file);
    }
    o.insert(QStringLiteral("files"), files);
    return QJsonDocument(o).toJson();
}
