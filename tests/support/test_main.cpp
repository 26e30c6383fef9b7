#include <QApplication>
#include <gtest/gtest.h>

// Every suite runs inside one QApplication on the offscreen platform, so window tests and
// plain tests share one main.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
