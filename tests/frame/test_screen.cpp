// The window on the screen it starts on. CTest runs this test on several screens
// (tests/frame/CMakeLists.txt names each and what the window must do there): on a desktop screen the
// window has exactly its design size; where the design size at the scale in use does not fit (a small
// screen, or scale 2), the window fits the screen and every control can still be reached and clicked.
#include "FormFixture.h"

#include "frame/TabControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using qm::frame::Form1;

namespace {
// "design" or "fitted": set by CTest for the screen it gives the test.
QString expectedFit()
{
    return qEnvironmentVariable("QUILLMERE_EXPECTED_FIT");
}
} // namespace

class TestScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(expectedFit() == "design" || expectedFit() == "fitted",
                 "QUILLMERE_EXPECTED_FIT must say what the window does on this screen");
    }

    void windowFitsTheScreen()
    {
        FormFixture f;
        Form1& w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect available = w.screen()->availableGeometry();
        qInfo("screen %dx%d, scale %g, window %dx%d", available.width(), available.height(),
              w.screen()->devicePixelRatio(), w.width(), w.height());
        QVERIFY(available.contains(w.frameGeometry()));
        auto* scroll = w.findChild<QScrollArea*>("Form1Scroll");
        if (expectedFit() == "design") {
            QCOMPARE(w.size(), QSize(1064, 521));
            QCOMPARE(w.minimumSize(), w.maximumSize());
            QVERIFY(!scroll);
            return;
        }
        QVERIFY(scroll);
        QVERIFY(w.width() < 1064 || w.height() < 521);
        // The content keeps the design size and places; the window can be resized, up to the point
        // where nothing scrolls.
        QCOMPARE(scroll->widget()->size(), QSize(1064, 521));
        QCOMPARE(child<QWidget>(w, "PushButton7")->geometry(), QRect(536, 416, 520, 27));
        QVERIFY(w.maximumSize().width() >= 1064 && w.maximumSize().height() >= 521);
        QVERIFY(w.minimumSize().width() < w.width() && w.minimumSize().height() < w.height());
        // Where the screen is high enough, only the width scrolls.
        if (available.height() >= 521 + Form1::WindowFrameAllowance.height() + scroll->horizontalScrollBar()->height())
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
    }

    void everyControlCanBeReachedAndClicked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page"); // the sets page the control is on; -1: not on a page
        for (const char* b : {"PushButton1", "PushButton3", "PushButton4", "PushButton6", "PushButton7", "PushButton9",
                              "PushButton11", "Option1", "Option2", "Check2", "Check3", "Check4", "Check5"})
            QTest::addRow("%s", b) << QString::fromLatin1(b) << -1;
        for (const char* b : {"PushButton2", "PushButton5", "PushButton8", "PushButton10", "PushButton12"})
            QTest::addRow("%s", b) << QString::fromLatin1(b) << 1;
    }

    // Scrolled into view as a person would (or as moving the focus to it does), the control lies
    // within the screen, nothing covers its centre, and a click there clicks it.
    void everyControlCanBeReachedAndClicked()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        FormFixture f;
        Form1& w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (page >= 0)
            child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(page);
        auto* control = w.findChild<QAbstractButton*>(name);
        QVERIFY(control);
        // Only whether the click arrives is of interest here, not what the handler does.
        control->disconnect(&w);
        if (auto* scroll = w.findChild<QScrollArea*>("Form1Scroll"))
            scroll->ensureWidgetVisible(control, 0, 0);

        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        const QRect available = w.screen()->availableGeometry();
        QVERIFY2(available.contains(onScreen),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                .arg(name)
                                .arg(onScreen.x())
                                .arg(onScreen.y())
                                .arg(onScreen.width())
                                .arg(onScreen.height())));
        QVERIFY(w.rect().contains(QRect(control->mapTo(&w, QPoint(0, 0)), control->size())));
        const QPoint centre = onScreen.center();
        QWidget* hit = QApplication::widgetAt(centre);
        QVERIFY2(hit == control || control->isAncestorOf(hit),
                 qPrintable(name + " is covered by " + (hit ? hit->objectName() : QStringLiteral("nothing"))));
        QSignalSpy clicked(control, &QAbstractButton::clicked);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(centre));
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(TestScreen)
#include "test_screen.moc"
