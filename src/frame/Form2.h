#pragma once

#include "WindowKit.h"
#include "common/Prompts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::pairs {
class SetsList;
}

namespace qm::frame {

// The "Load Sets" dialog: a text file and a separator; "Load" appends the file's pairs to the sets
// list and closes. Create it afresh for every opening and show it with exec() over the main window.
// The separator is remembered in the settings ("Form2.Text2") at every change.
class Form2 : public QDialog
{
    Q_OBJECT
    // 0 default, 1 arrow, 11 busy, 99 the hand from "HAND-M.CUR" (the default pointer without it).
    Q_PROPERTY(int pointer READ pointer WRITE setPointer)

public:
    using enum Pointer;

    // Runs the dialog's load steps (colours, icon, hand cursor, remembered separator); failures
    // there are reported and the dialog still opens.
    Form2(pairs::SetsList& sets, Prompts& prompts, const QString& shortTitle, const QString& programFolder,
          QWidget* parent = nullptr);

    int pointer() const { return m_pointer.value(); }
    void setPointer(int pointer) { m_pointer.set(pointer); }
    // True when "HAND-M.CUR" was loaded as the hover pointer.
    bool hasCustomCursor() const { return m_pointer.hasHand(); }

    // The "?" text: eighteen lines joined by CR LF, no final line break.
    static QString helpText();

    // The handlers of the dialog's buttons, also called by the buttons' clicks.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton16_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Form_Load(const QString& programFolder);
    void Text2_Change();

    pairs::SetsList& m_sets;
    Prompts& m_prompts;
    QString m_shortTitle;
    WindowPointer m_pointer;

    QLabel* m_label0;
    QLabel* m_label1;
    QLineEdit* m_text1;
    QLineEdit* m_text2;
    QPushButton* m_load;
    QPushButton* m_cancel;
    QPushButton* m_browse;
    QPushButton* m_help;
};

} // namespace qm::frame
