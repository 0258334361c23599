#pragma once

#include "legacy/Records.h"
#include "presentation/Matcher.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// One text of a legacy deck: a TextHeaderAtom and the records that follow it (the characters, their
// paragraph and character runs, special-info and master-text runs, hyperlink and bookmark ranges,
// field positions), in a shape's client text box or in the slide list. Replacing keeps every one of
// those character counts in step with the new text.
namespace qm::legacy {

class TextBody
{
public:
    using MatchSink = std::function<void(QStringView stretch, const presentation::Match& match)>;

    // Reads the records of one text (header first). False, with *problem set, when a record that counts
    // characters cannot be read against the text's length, or one is of a kind this library does not
    // know (it might count characters too).
    static bool read(const std::vector<Record*>& records, const QByteArray& stream, TextBody& out, QString* problem);

    // The text: paragraphs end in "\r", line breaks are "\v", a field is one placeholder character.
    QString text(const QByteArray& stream) const;

    // Replaces every non-overlapping occurrence in each stretch of text between paragraph ends and
    // fields (fields stay as they are); the new text takes the runs and ranges of the character where
    // its match began. seen, when set, hears of each match first. Returns how many were replaced.
    int replace(const QByteArray& stream, QStringView find, QStringView replacement, presentation::MatchOptions options,
                const MatchSink& seen);

private:
    Record* m_text = nullptr; // chars or bytes atom; null for an empty text
    Record* m_style = nullptr;
    Record* m_master = nullptr;
    Record* m_special = nullptr;
    std::vector<Record*> m_ranges; // hyperlink and bookmark ranges: begin, end at the body's start
    std::vector<Record*> m_fields; // meta-characters: position at the body's start
};

} // namespace qm::legacy
