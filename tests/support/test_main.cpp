// Test entry point: a Qt application object (widgets where the test links them) and GoogleTest.
#include <gtest/gtest.h>

#ifdef PRESVO_GUI_TESTS
#include "common/ScreenHelpers.h"
#include "platform/Fonts.h"
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApp app(argc, argv);
#ifdef PRESVO_GUI_TESTS
    InstallFontSubstitutions(); // screenshots look as the program does
    InstallScreenBehaviour();
    InstallChineseTranslations();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
