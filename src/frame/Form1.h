#pragma once

#include "WindowKit.h"
#include "common/Prompts.h"

#include <QPersistentModelIndex>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace qm::filelist {
class FileList;
}
namespace qm::pairs {
class SetsList;
}
namespace qm::run {
class Automation;
}

namespace qm::frame {

class ComboSetsView;
class TabControl;

// The main window. Its load step (Form_Load) runs before it is first shown; closing it ends the
// program. Every modal interaction goes through the prompts given at construction.
class Form1 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int pointer READ pointer WRITE setPointer)
public:
    using enum Pointer;

    Form1(const QString& programFolder, Prompts& prompts, run::Automation& automation, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; may end the program (see qm::programEnding()).
    void Form_Load();

    const QString& programFolder() const { return m_programFolder; }
    const QString& shortTitle() const { return m_shortTitle; }
    Prompts& prompts() { return m_prompts; }
    filelist::FileList& fileList() { return *m_files; }
    pairs::SetsList& setsList() { return *m_sets; }
    bool runInProgress() const { return RunInProgress; }
    bool hasCustomPointerImage() const { return m_pointer.hasHand(); }

    int pointer() const { return m_pointer.value(); }
    void setPointer(int pointer) { m_pointer.set(pointer); }

    // The short title: the product title cut at its last blank at least once, and again while it is
    // longer than 40 characters; a title without a blank is kept whole.
    static QString SetShortTitle(const QString& title);
    // The desktop folder followed by "/". Throws qm::Error when it cannot be named.
    static QString GetDesktopFolder();

    // Handlers of the window's controls.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton8_Click();
    void PushButton9_Click();
    void PushButton10_Click();
    void PushButton11_Click();
    void PushButton12_Click();
    void ListView1_KeyDown(int key);
    void ListView1_DblClick();
    void ListView1_OLEDragDrop(const class QMimeData& data);

protected:
    void closeEvent(class QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void ApplySkin();
    void removeSelectedEntry();
    void dragStep(const QPoint& pos);
    void optionClicked();
    void setOption(QRadioButton* option, bool value);
    void storeSetting(const QString& key, const QString& value);

    QString m_programFolder;
    Prompts& m_prompts;
    run::Automation& m_automation;
    QString m_shortTitle;
    WindowPointer m_pointer;
    int m_listPointer = PointerDefault;

    bool RunInProgress = false;
    bool IsDragging = false;
    QPersistentModelIndex DragItem;

    std::unique_ptr<filelist::FileList> m_files;
    std::unique_ptr<ComboSetsView> m_setsView;
    std::unique_ptr<pairs::SetsList> m_sets;

public:
    // The controls, named as the window's design names them.
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QPushButton* PushButton8 = nullptr;
    QPushButton* PushButton9 = nullptr;
    QPushButton* PushButton10 = nullptr;
    QPushButton* PushButton11 = nullptr;
    QPushButton* PushButton12 = nullptr;
    QTreeView* ListView1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QCheckBox* Check2 = nullptr;
    TabControl* TabControl1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
};

} // namespace qm::frame
