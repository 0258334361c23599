#pragma once

#include "presentation/Deck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

// The one place the tests find decks and look at files: the shipped samples and the corpus of real
// decks, a file's digest, the names in a folder, and independent counts of a deck's text.

// The source tree: $QUILLMERE_SOURCE_DIR (set by ctest), else the tree this test was built from.
inline QString sourceFolder()
{
    return qEnvironmentVariable("QUILLMERE_SOURCE_DIR", QStringLiteral(QM_TEST_SOURCE_DIR));
}

// A deck shipped in the source tree's Samples folder ("Garden Club.pptx", "Quarterly Review.pptx",
// "Recipe Cards.pptx"). Read it in place or copy it with copyDeck; never write it.
inline QString sampleDeck(const QString& name)
{
    return sourceFolder() + QStringLiteral("/Samples/") + name;
}

// Copies source to target (folders made as needed, an earlier target replaced, the copy writable);
// returns target, or an empty text when the copy failed.
inline QString copyDeck(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return {};
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return target;
}

// A copy of source cut to 60% of its bytes: a deck whose zip directory is lost. Returns target, or an
// empty text when it could not be written.
inline QString truncatedCopy(const QString& source, const QString& target)
{
    if (copyDeck(source, target).isEmpty())
        return {};
    QFile f(target);
    return f.resize(f.size() * 6 / 10) ? target : QString();
}

// LibreOffice's soffice on PATH; empty when LibreOffice is not installed.
inline QString sofficeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Has LibreOffice convert source into folder as format ("ppt", "pdf", ...), with a user profile of its
// own inside folder. Returns the file written, or an empty text when soffice is missing, fails or
// takes longer than timeoutMs.
inline QString convertedByLibreOffice(const QString& source, const QString& format, const QString& folder,
                                      int timeoutMs = 240000)
{
    const QString soffice = sofficeProgram();
    if (soffice.isEmpty())
        return {};
    const QString profile = QUrl::fromLocalFile(folder + QStringLiteral("/libreoffice-profile")).toString();
    QProcess process;
    process.start(soffice,
                  {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=") + profile,
                   QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), folder, source});
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QString written = folder + u'/' + QFileInfo(source).completeBaseName() + u'.' + format;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && QFileInfo::exists(written)
        ? written
        : QString();
}

// The folder of real presentation files, read in place: $QUILLMERE_CORPUS, else ../shared/corpus
// beside the source tree. The folder may be missing: tests that need it require it first.
inline QString corpusFolder()
{
    const QString env = qEnvironmentVariable("QUILLMERE_CORPUS");
    if (!env.isEmpty())
        return env;
    return QDir::cleanPath(sourceFolder() + QStringLiteral("/../shared/corpus"));
}

// Skips the test when path is missing, or fails it when CI=true (CI must have the corpus).
#define QM_REQUIRE_FILE(path)                                                                                          \
    if (!QFileInfo::exists(path)) {                                                                                    \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                       \
            QFAIL(qPrintable(QStringLiteral("corpus missing: ") + (path)));                                            \
        QSKIP(qPrintable(QStringLiteral("corpus missing (set QUILLMERE_CORPUS): ") + (path)));                         \
    }

// Skips (or under CI=true fails) the test when the corpus folder is missing.
#define QM_REQUIRE_CORPUS() QM_REQUIRE_FILE(corpusFolder())

// Every presentation file of a folder and its subfolders (by extension), relative paths, sorted.
inline QStringList corpusFiles(const QString& folder)
{
    static const QStringList extensions {"ppt", "pptx", "pptm", "pot", "potx", "potm", "pps", "ppsx", "ppsm"};
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (extensions.contains(QFileInfo(path).suffix().toLower()))
            files << QDir(folder).relativeFilePath(path);
    }
    files.sort();
    return files;
}

// The file's SHA-256, empty when it cannot be read.
inline QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// The names in a folder, sorted (files and folders, dot files included).
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every direct text frame's text, read by the presentation library on its own.
inline QStringList frameTexts(const QString& path)
{
    QStringList out;
    const auto deck = qm::presentation::Deck::open(path);
    for (int i = 1; i <= deck->slideCount(); ++i)
        for (int j = 1; j <= deck->shapeCount(i); ++j)
            if (deck->hasTextFrame(i, j))
                out.append(deck->text(i, j));
    return out;
}

// Occurrences of word in texts, counted as a replace finds them: left to right, without overlaps.
inline int occurrences(const QStringList& texts, const QString& word, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    int count = 0;
    for (const QString& text : texts)
        for (qsizetype at = text.indexOf(word, 0, cs); at >= 0; at = text.indexOf(word, at + word.size(), cs))
            ++count;
    return count;
}

// The first word of four letters or more in texts.
inline QString someWord(const QStringList& texts)
{
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z]{4,}\\b"));
    for (const QString& t : texts) {
        const auto m = word.match(t);
        if (m.hasMatch())
            return m.captured();
    }
    return {};
}
