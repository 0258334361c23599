/*
 * Tests the sets file from three sides. Writing checks pairs stored as find::replacement lines
 * ending in CR LF, the overwrite prompt, and that a failed write leaves the old file. Parsing
 * checks how text and a separator become pairs. Reading checks that files decode as UTF-8 or
 * Windows-1252, with a leading byte-order mark dropped. ScriptedPrompts answers dialogs from
 * queued texts and answers and records what was shown, so each test checks both the dialogs and
 * the bytes on disk. SaveSets runs inside a Procedure, whose name appears in any error message it
 * shows.
 */
#include "frame/ComboSetsView.h"
#include "pairs/SetsCommands.h"
#include "pairs/SetsFile.h"
#include "pairs/SetsList.h"

#include "ScriptedPrompts.h"
#include "common/Error.h"
#include "pairs/PairsError.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace qm;
using namespace qm::pairs;

namespace {
const QString Title = QStringLiteral("Quillmere");

// Returns a marker instead of failing, so a comparison with expected bytes fails and prints that
// marker.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// QVERIFY and QCOMPARE in this void helper return only from the helper on failure, while still
// recording the failure for the test.
void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Lowers the largest file this process may write, so that a write fails for any user (root too);
// the limit is restored when the object goes.
class FileSizeLimit
{
public:
    // Saves the old limit and ignores SIGXFSZ, so a write past the limit returns an error instead
    // of killing the process. ok() reports whether the lower limit took effect.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Puts back the old limit first, then the old signal handler.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

// Covers a plain pair, spaces at both ends, an empty replacement, and text beyond ASCII.
const Pairs ThreePairs {{"alpha", "beta"}, {" spaced ", ""}, {"café", "naïve ü"}};
} // namespace

class TestSetsFile : public QObject
{
    Q_OBJECT

private slots:
    void writeLinesEndInCrLf();
    void writeEmptyListGivesZeroBytes();
    void saveSetsUsesNameAsChosen();
    void saveSetsCancelWritesNothing();
    void overwrite_data();
    void overwrite();
    void failedWriteKeepsOldFile();
    void failedWriteReportedBySaveSets();
    void writeIntoMissingFolderFails();
    void roundTrip();
    void parse_data();
    void parse();
    void parseTextAppendsAfterExisting();
    void readWholeTextFile_data();
    void readWholeTextFile();
    void readMissingOrEmptyFile();
    void readFolderFails();
    void windows1252UpperHalf();
    void byteOrderMarkNotInFirstFindText();
};

void TestSetsFile::writeLinesEndInCrLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sets.txt");
    ScriptedPrompts prompts;
    WriteSetsFile(path, ThreePairs, prompts, Title);
    QVERIFY(prompts.shown().isEmpty());
    // Each pair becomes find, "::", replacement and CR LF, written as UTF-8. Spaces are kept, and
    // an empty replacement leaves nothing after the separator. No prompt appears because the file
    // did not exist yet.
    QCOMPARE(bytesOf(path), QByteArray("alpha::beta\r\n spaced ::\r\ncaf\xC3\xA9::na\xC3\xAFve \xC3\xBC\r\n"));
}

void TestSetsFile::writeEmptyListGivesZeroBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.txt");
    ScriptedPrompts prompts;
    // An empty list still creates the file, with zero bytes.
    WriteSetsFile(path, {}, prompts, Title);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestSetsFile::saveSetsUsesNameAsChosen()
{
    QTemporaryDir dir;
    QComboBox find, replacement;
    qm::frame::ComboSetsView view(&find, &replacement);
    SetsList sets(view);
    sets.append("a", "b");
    ScriptedPrompts prompts;
    const QString path = dir.filePath("mysets");
    // The queued text answers the save dialog. The name has no extension, and the file must be
    // created under exactly that name, with nothing appended.
    prompts.queueText(path);
    {
        // The Procedure ends with its block, before anything is checked.
        Procedure proc(prompts, procedureId("Form1", "PushButton12_Click"));
        SaveSets(sets, proc, Title);
    }

    QVERIFY(prompts.problems().isEmpty());
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown()[0].kind, ScriptedPrompts::Kind::SaveFile);
    QCOMPARE(prompts.shown()[0].caption, QStringLiteral("Save"));
    QCOMPARE(prompts.shown()[0].preset, QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"mysets"});
    QCOMPARE(bytesOf(path), QByteArray("a::b\r\n"));
}

void TestSetsFile::saveSetsCancelWritesNothing()
{
    QTemporaryDir dir;
    QComboBox find, replacement;
    qm::frame::ComboSetsView view(&find, &replacement);
    SetsList sets(view);
    sets.append("a", "b");
    ScriptedPrompts prompts;
    // An empty text stands for a cancelled dialog. The dialog is shown once and no file appears.
    prompts.queueText(QString());
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton12_Click"));
        SaveSets(sets, proc, Title);
    }
    QVERIFY(prompts.problems().isEmpty());
    QCOMPARE(prompts.shown().size(), 1);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestSetsFile::overwrite_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("after");
    QTest::addRow("No keeps the file") << Answer::No << QByteArray("old::content\r\n");
    QTest::addRow("Yes replaces it") << Answer::Yes << QByteArray("new::pair\r\n");
}

void TestSetsFile::overwrite()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath("sets.txt");
    putBytes(path, "old::content\r\n");
    ScriptedPrompts prompts;
    prompts.queueAnswer(answer);
    WriteSetsFile(path, {{"new", "pair"}}, prompts, Title);

    QVERIFY(prompts.problems().isEmpty());
    const auto shown = prompts.messages();
    QCOMPARE(shown.size(), 1);
    // The prompt names the full path, with a space before the question mark, and offers Yes and No
    // without an icon.
    QCOMPARE(shown[0].text, "Are you sure you wish to overwrite " + path + " ?");
    QCOMPARE(shown[0].caption, Title);
    QCOMPARE(shown[0].buttons, Buttons::YesNo);
    QCOMPARE(shown[0].icon, Icon::None);
    QCOMPARE(bytesOf(path), after);
}

void TestSetsFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sets.txt");
    const QByteArray old = "old::content\r\nkeep::me\r\n";
    putBytes(path, old);
    Pairs many;
    // 200 pairs are far more than the 16-byte limit allows, so the write must fail part of the way
    // through.
    for (int i = 0; i < 200; ++i)
        many.append({QStringLiteral("find %1").arg(i), QStringLiteral("replacement %1").arg(i)});

    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::Yes);
    {
        // The limit holds only inside this block, so the checks below can read files normally.
        FileSizeLimit limit(16);
        QVERIFY(limit.ok());
        QVERIFY_THROWS_EXCEPTION(PairsError, WriteSetsFile(path, many, prompts, Title));
    }
    QVERIFY(prompts.problems().isEmpty());
    QCOMPARE(bytesOf(path), old);
    // No partial file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"sets.txt"});
}

void TestSetsFile::failedWriteReportedBySaveSets()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // The chosen path is an existing folder. The overwrite prompt is answered Yes, the write then
    // fails, and SaveSets reports it as a second message instead of throwing.
    const QString path = dir.filePath("folder");
    QComboBox find, replacement;
    qm::frame::ComboSetsView view(&find, &replacement);
    SetsList sets(view);
    sets.append("a", "b");
    ScriptedPrompts prompts;
    prompts.queueText(path);
    prompts.queueAnswer(Answer::Yes);
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton12_Click"));
        SaveSets(sets, proc, Title);
    }

    QVERIFY(prompts.problems().isEmpty());
    const auto shown = prompts.messages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, "Are you sure you wish to overwrite " + path + " ?");
    QCOMPARE(shown[1].caption, QStringLiteral("Application Error"));
    QVERIFY2(shown[1].text.startsWith(path
                                      + ": the sets file cannot be written: it is a folder\r\n"
                                        "in Tessaly2021/08/31.Form1.PushButton12_Click at line 104"),
             qPrintable(shown[1].text));
    // The folder is still there after the failed save.
    QVERIFY(QFileInfo(path).isDir());
}

void TestSetsFile::writeIntoMissingFolderFails()
{
    QTemporaryDir dir;
    putBytes(dir.filePath("plain"), "x");
    // A regular file where a folder should be: no user, root included, can create the file.
    const QString path = dir.filePath("plain/sets.txt");
    ScriptedPrompts prompts;
    try {
        WriteSetsFile(path, ThreePairs, prompts, Title);
        QFAIL("the write did not fail");
    } catch (const PairsError& e) {
        QVERIFY2(e.description().startsWith(path + ": the sets file cannot be written: "), qPrintable(e.description()));
    }
    // The file that blocks the folder is left unchanged.
    QCOMPARE(bytesOf(dir.filePath("plain")), QByteArray("x"));
}

void TestSetsFile::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sets.txt");
    ScriptedPrompts prompts;
    WriteSetsFile(path, ThreePairs, prompts, Title);
    // Writing, reading and parsing must return the same pairs, including the kept spaces and the
    // empty replacement.
    QCOMPARE(ParseSetsPairs(ReadWholeTextFile(path), "::"), ThreePairs);
}

void TestSetsFile::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<Pairs>("pairs");

    // Only lines containing the separator give a pair, split at the first separator, with no
    // trimming. Text after a second separator is dropped, and repeated lines are kept.
    QTest::addRow("CR LF lines") << "a::b\r\nc::d\r\n"
                                 << "::" << Pairs {{"a", "b"}, {"c", "d"}};
    QTest::addRow("LF lines") << "a::b\nc::d"
                              << "::" << Pairs {{"a", "b"}, {"c", "d"}};
    // A lone CR does not end a line. It is dropped, so "b" and "c" join into one replacement, and
    // "d" after the second separator is lost.
    QTest::addRow("CR only is one line") << "a::b\rc::d\r"
                                         << "::" << Pairs {{"a", "bc"}};
    QTest::addRow("comma, two commas") << "x,y,z\n"
                                       << "," << Pairs {{"x", "y"}};
    QTest::addRow("comma skips other lines") << "a::b\nc,d\ne,f,g"
                                             << "," << Pairs {{"c", "d"}, {"e", "f"}};
    QTest::addRow("blank and separator-less lines") << "\n\r\nno pair here\n  \nk::v\n\n"
                                                    << "::" << Pairs {{"k", "v"}};
    QTest::addRow("ends in separator") << "find::"
                                       << "::" << Pairs {{"find", ""}};
    QTest::addRow("begins with separator") << "::repl"
                                           << "::" << Pairs {{"", "repl"}};
    QTest::addRow("separator in find text") << "a::b::c"
                                            << "::" << Pairs {{"a", "b"}};
    // The separator matches at position 0, leaving an empty find text and the third colon as the
    // replacement.
    QTest::addRow("three colons") << ":::"
                                  << "::" << Pairs {{"", ":"}};
    QTest::addRow("nothing trimmed") << " a  =>  b \n"
                                     << "=>" << Pairs {{" a  ", "  b "}};
    QTest::addRow("separator of spaces") << "a  b"
                                         << "  " << Pairs {{"a", "b"}};
    // "x" does not match "X", so only the second line gives a pair.
    QTest::addRow("case-sensitive separator") << "aXb\naxb"
                                              << "x" << Pairs {{"a", "b"}};
    QTest::addRow("duplicates kept") << "a::b\na::b"
                                     << "::" << Pairs {{"a", "b"}, {"a", "b"}};
    QTest::addRow("empty text") << ""
                                << "::" << Pairs {};
    QTest::addRow("blank lines only") << "\r\n\r\n\n"
                                      << "::" << Pairs {};
    // An empty separator gives no pairs at all, rather than a split at every position.
    QTest::addRow("empty separator") << "a::b"
                                     << "" << Pairs {};
}

void TestSetsFile::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(Pairs, pairs);
    QCOMPARE(ParseSetsPairs(text, separator), pairs);
}

void TestSetsFile::parseTextAppendsAfterExisting()
{
    QComboBox find, replacement;
    qm::frame::ComboSetsView view(&find, &replacement);
    SetsList sets(view);
    sets.append("a", "b");
    // ParseSetsText appends after the existing pair, duplicates included, and leaves the find box
    // with no current item.
    ParseSetsText("a::b\nc::d\n", "::", sets);
    QCOMPARE(sets.pairs(), (Pairs {{"a", "b"}, {"a", "b"}, {"c", "d"}}));
    QCOMPARE(find.currentIndex(), -1);
}

void TestSetsFile::readWholeTextFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Valid UTF-8 decodes as UTF-8, and anything else as Windows-1252. One leading byte-order mark
    // is removed, and line ends are kept as they are.
    QTest::addRow("UTF-8") << QByteArray("caf\xC3\xA9::\xE2\x82\xAC") << QStringLiteral("café::€");
    QTest::addRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBFhi::hello") << QStringLiteral("hi::hello");
    QTest::addRow("Windows-1252 e acute") << QByteArray("caf\xE9::x") << QStringLiteral("café::x");
    QTest::addRow("Windows-1252 euro and quotes") << QByteArray("\x80\x93q\x94::\x9F") << QStringLiteral("€“q”::Ÿ");
    QTest::addRow("line ends as they are") << QByteArray("a::b\r\nc::d\r") << QStringLiteral("a::b\r\nc::d\r");
    // Only the first mark is removed. The second stays in the text as the character U+FEFF.
    QTest::addRow("byte-order mark only once") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") << QStringLiteral("\uFEFF");
}

void TestSetsFile::readWholeTextFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.txt");
    putBytes(path, bytes);
    QCOMPARE(ReadWholeTextFile(path), text);
}

void TestSetsFile::readMissingOrEmptyFile()
{
    QTemporaryDir dir;
    // A missing file and an empty file both read as an empty string, without an error.
    QCOMPARE(ReadWholeTextFile(dir.filePath("missing.txt")), QString());
    putBytes(dir.filePath("empty.txt"), {});
    QCOMPARE(ReadWholeTextFile(dir.filePath("empty.txt")), QString());
}

void TestSetsFile::readFolderFails()
{
    QTemporaryDir dir;
    try {
        ReadWholeTextFile(dir.path());
        QFAIL("reading a folder did not fail");
    } catch (const PairsError& e) {
        // A folder is an error, and the message is the path followed by the reason.
        QCOMPARE(e.description(), dir.path() + ": the text file cannot be read: it is a folder");
    }
}

void TestSetsFile::windows1252UpperHalf()
{
    // Every byte from 0x80 up, in a file that is not UTF-8, decodes as Windows-1252 does.
    QByteArray bytes;
    // The 128 bytes from 0x80 up are not valid UTF-8 together, so the Windows-1252 fallback
    // applies and each byte becomes one character. The checks index by byte value minus 0x80.
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes.append(char(b));
    QTemporaryDir dir;
    putBytes(dir.filePath("ansi.txt"), bytes);
    const QString text = ReadWholeTextFile(dir.filePath("ansi.txt"));
    QCOMPARE(text.size(), 128);
    QCOMPARE(text[0], QChar(0x20AC));
    QCOMPARE(text[0x8A - 0x80], QChar(0x0160));
    QCOMPARE(text[0xA0 - 0x80], QChar(0x00A0));
    QCOMPARE(text[0xFF - 0x80], QChar(0x00FF));
}

void TestSetsFile::byteOrderMarkNotInFirstFindText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bom.txt");
    putBytes(path, "\xEF\xBB\xBFhi::hello\r\npeter::pete\r\n");
    // The mark is removed before parsing, so the first find text is exactly "hi".
    QCOMPARE(ParseSetsPairs(ReadWholeTextFile(path), "::"), (Pairs {{"hi", "hello"}, {"peter", "pete"}}));
}

QTEST_MAIN(TestSetsFile)
#include "test_setsfile.moc"
