// The main window's make-up as a person meets it: every control of the design where the design puts
// it (pixels at 96 dots per inch, relative to its container).
#include "FormFixture.h"

#include <QtTest>

using qm::frame::Form1;

class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    void designControlsKeepTheirPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // The design's twips divided by 15, rounded.
        const QList<std::pair<const char*, QRect>> rows {
            {"PushButton1", {8, 8, 520, 27}},      {"ListView1", {8, 42, 520, 368}},
            {"Frame1", {536, 4, 520, 49}},         {"Check2", {16, 20, 97, 17}},
            {"Check3", {128, 20, 108, 17}},        {"Check4", {248, 20, 260, 17}},
            {"TabControl1", {536, 59, 520, 223}},  {"Label1", {16, 32, 361, 17}},
            {"Text1", {16, 48, 486, 68}},          {"Label2", {16, 120, 401, 17}},
            {"Text2", {16, 136, 486, 68}},         {"Label3", {16, 33, 361, 17}},
            {"Combo1", {16, 54, 488, 23}},         {"Label4", {16, 90, 401, 17}},
            {"Combo2", {16, 109, 488, 23}},        {"PushButton8", {16, 140, 240, 27}},
            {"PushButton10", {264, 140, 117, 27}}, {"PushButton12", {387, 140, 117, 27}},
            {"PushButton2", {16, 176, 240, 27}},   {"PushButton5", {264, 176, 240, 27}},
            {"Frame2", {536, 287, 520, 121}},      {"Option1", {16, 20, 241, 17}},
            {"Frame3", {32, 34, 456, 54}},         {"Text3", {16, 20, 378, 23}},
            {"PushButton11", {400, 20, 40, 23}},   {"Option2", {16, 94, 241, 17}},
            {"PushButton3", {8, 416, 256, 27}},    {"PushButton6", {272, 416, 256, 27}},
            {"PushButton7", {536, 416, 520, 27}},  {"PushButton4", {8, 451, 256, 27}},
            {"PushButton9", {272, 451, 256, 27}},  {"ProgressBar1", {536, 451, 520, 27}},
        };
        for (const auto& [name, geometry] : rows)
            QTest::addRow("%s", name) << QString::fromLatin1(name) << geometry;
    }

    void designControlsKeepTheirPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        FormFixture f;
        Form1& w = f.load();
        auto* control = w.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
    }
};

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
