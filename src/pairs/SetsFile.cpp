/*
 * Reads, splits and writes sets text files. ReadWholeTextFile turns a file's bytes into text,
 * trying UTF-8 first and falling back to Windows-1252. ParseSetsPairs and ParseSetsPairsChecked
 * cut that text into lines and cut each line into a pair through splitAtSeparator. ParseSetsText
 * hands those pairs to a SetsList. WriteSetsFile goes the other way: it asks before overwriting
 * and replaces the file through QSaveFile.
 */
#include "SetsFile.h"

#include "SetsList.h"

#include "PairsError.h"
#include "common/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace qm::pairs {

Pair splitAtSeparator(const QString& text, const QString& separator)
{
    const qsizetype first = text.indexOf(separator);
    // indexOf finds an empty separator at position 0, so an empty separator has to be refused by
    // its own test, together with a missing one.
    if (separator.isEmpty() || first < 0)
        throw PairsError(QStringLiteral("The text \"%1\" does not contain the separator \"%2\"").arg(text, separator));
    const qsizetype start = first + separator.size();
    const qsizetype second = text.indexOf(separator, start);
    // Example with "::": "a::b::c" gives first 1, start 3 and second 4, so the pair is ("a", "b")
    // and "c" is dropped; "a::b" gives second -1, so the rest, "b", is taken.
    return {text.left(first), second < 0 ? text.mid(start) : text.mid(start, second - start)};
}

void WriteSetsFile(const QString& path, const Pairs& pairs, Prompts& prompts, const QString& shortTitle)
{
    if (FileExists(path)) {
        const Answer a = prompts.message(
            shortTitle, QStringLiteral("Are you sure you wish to overwrite ") + path + QStringLiteral(" ?"),
            Buttons::YesNo, Icon::None, Answer::Yes);
        // Any answer but Yes returns without writing and without throwing.
        if (a != Answer::Yes)
            return;
    }

    // The content is built in memory first, so the number of bytes written can be checked against
    // its size.
    QByteArray content;
    for (const Pair& p : pairs)
        content += (p.first + QString::fromUtf16(WriteSeparator) + p.second + QStringLiteral("\r\n")).toUtf8();

    const auto fail = [&path](const QString& cause) {
        return fileError(path, QStringLiteral("the sets file cannot be written: %1").arg(cause));
    };
    // A folder is refused before QSaveFile tries to open it, which gives a readable cause.
    if (QFileInfo(path).isDir())
        throw fail(QStringLiteral("it is a folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    // Flushed here so that a short write (a full disk, a size limit) is seen: the commit alone
    // would rename a truncated file into place.
    if (file.write(content) != content.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString cause = file.errorString();
        // The cause is taken before cancelling, and cancelWriting makes sure the temporary file is
        // never committed over the old one.
        file.cancelWriting();
        throw fail(cause);
    }
    if (!file.commit())
        throw fail(file.errorString());
}

QString ReadWholeTextFile(const QString& path)
{
    // A missing path is not an error; it reads as empty text.
    if (!FileExists(path))
        return {};
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        // isDir is asked again to pick the cause, since either of the two tests above may have
        // failed.
        const QString cause = QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString();
        throw fileError(path, QStringLiteral("the text file cannot be read: %1").arg(cause));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(path, QStringLiteral("the text file cannot be read: %1").arg(file.errorString()));
    // The mark is cut by hand because ConvertInitialBom keeps it in the text as U+FEFF; cutting it
    // here also keeps it out of the Windows-1252 fallback.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;

    // This point is reached only after a UTF-8 error, and then the whole file is decoded again,
    // not just the bad bytes.
    QStringDecoder ansi("windows-1252", QStringDecoder::Flag::Stateless);
    if (!ansi.isValid())
        throw fileError(path,
                        QStringLiteral("the text file is not UTF-8, and this system cannot read "
                                       "Windows-1252 text"));
    return ansi.decode(bytes);
}

Pairs ParseSetsPairs(const QString& text, const QString& separator)
{
    Pairs out;
    if (separator.isEmpty())
        return out;
    // Every CR is removed, not only those before LF, so a lone CR inside a line also goes:
    // "a\rb::c" becomes "ab::c".
    QString withoutCr = text;
    withoutCr.remove(u'\r');
    const QStringList lines = withoutCr.split(u'\n');
    for (const QString& line : lines) {
        // The contains test keeps splitAtSeparator from throwing on a line that has no separator.
        if (line.isEmpty() || !line.contains(separator))
            continue;
        out.append(splitAtSeparator(line, separator));
    }
    return out;
}

Pairs ParseSetsPairsChecked(const QString& text, const QString& separator, QList<SetsLineProblem>& problems)
{
    Pairs out;
    QString withoutCr = text;
    withoutCr.remove(u'\r');
    const QStringList lines = withoutCr.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // The numbering also counts lines that are skipped, starting at 1.
        const int number = int(i + 1);
        if (line.trimmed().isEmpty())
            continue;
        // With an empty separator, first is -1, so every non-blank line is reported as lacking it.
        const qsizetype first = separator.isEmpty() ? -1 : line.indexOf(separator);
        if (first < 0) {
            problems.append(
                {number, QStringLiteral("there is no \"%1\" between a find and a replacement text").arg(separator)});
            continue;
        }
        if (first == 0) {
            problems.append({number, QStringLiteral("the find text before \"%1\" is empty").arg(separator)});
            continue;
        }
        out.append(splitAtSeparator(line, separator));
        // The pair has already been appended, so this problem is marked with pairTaken true.
        if (line.indexOf(separator, first + separator.size()) >= 0)
            problems.append(
                {number, QStringLiteral("the text after the second \"%1\" is left out").arg(separator), true});
    }
    return out;
}

void ParseSetsText(const QString& text, const QString& separator, SetsList& sets)
{
    // Each append may throw when the list is full; the pairs appended before that stay in the
    // list.
    for (const Pair& p : ParseSetsPairs(text, separator))
        sets.append(p.first, p.second);
}

} // namespace qm::pairs
