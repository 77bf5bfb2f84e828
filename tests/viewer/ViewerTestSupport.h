// Helpers of the window tests: a dialog facade that answers without showing anything, a window started the way
// the program starts it, and reading back what the drawing area shows.
#pragma once

#include "IniFile.h"
#include "KOLDlg.h"
#include "Main.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewertest {

struct ShownMessage {
    std::string Title;
    std::string Text;
    MessageIcon Icon;
};

// Answers the dialogs from queues (an empty queue is a cancel) and records every message box.
class FakeDialogs : public DialogFacade {
public:
    FakeDialogs() : previous_(SetDialogFacade(this)) {}
    ~FakeDialogs() override { SetDialogFacade(previous_); }

    std::deque<std::string> OpenAnswers;    // files to "choose" in the open dialog
    std::deque<std::string> FolderAnswers;  // folders to "choose", without the closing "/"
    std::deque<std::string> SaveAnswers;    // names to "save" under
    std::optional<int32_t> ColorAnswer;     // the colour to "choose"; none: cancel
    std::vector<ShownMessage> Messages;
    std::vector<TOpenSave> OpenRequests;
    std::vector<TOpenSave> FolderRequests;
    std::vector<TOpenSave> SaveRequests;

    bool OpenFile(TOpenSave& record) override {
        OpenRequests.push_back(record);
        if (OpenAnswers.empty()) return false;
        record.FileName = OpenAnswers.front();
        OpenAnswers.pop_front();
        return true;
    }
    bool ChooseFolder(TOpenSave& record) override {
        FolderRequests.push_back(record);
        if (FolderAnswers.empty()) return false;
        record.FileName = FolderAnswers.front() + "/";
        FolderAnswers.pop_front();
        return true;
    }
    bool SaveFile(TOpenSave& record) override {
        SaveRequests.push_back(record);
        if (SaveAnswers.empty()) return false;
        record.FileName = SaveAnswers.front();
        SaveAnswers.pop_front();
        return true;
    }
    int32_t ChooseColor(QWidget*, int32_t color) override { return ColorAnswer ? *ColorAnswer : color; }
    void ShowMessage(QWidget*, const std::string& title, const std::string& text, MessageIcon icon) override {
        Messages.push_back({title, text, icon});
    }

private:
    DialogFacade* previous_;
};

// The window as the program shows it: created, shown, activated, with the first activation's work done.
inline std::unique_ptr<TForm1> StartViewer(const std::string& settingsPath, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "vorlan-viewer");
    auto form = std::make_unique<TForm1>(vorlan::platform::CommandLine(std::move(args)), settingsPath);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The first activation's load runs from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form->FirstActivationDone(); }, 10000));
    return form;
}

// Waits until the running model load has ended and its reports have run.
inline bool WaitForLoad(TForm1& form) {
    return QTest::qWaitFor([&form] { return !form.LoadRunning(); }, 30000);
}

// What the drawing area shows now, drawn afresh.
inline QImage Picture(TForm1& form) { return form.View->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

inline bool SameColor(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels that differ between two pictures of one size.
inline int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!SameColor(a.pixel(x, y), b.pixel(x, y))) ++count;
    return count;
}

// Pixels that are not the given background colour.
inline int ModelPixels(const QImage& image, QRgb background) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!SameColor(image.pixel(x, y), background)) ++count;
    return count;
}

inline const QRgb kDefaultBackground = qRgb(128, 128, 191);

inline std::string Samples() { return VORLAN_SAMPLES; }

// A mouse move over the drawing area with the given buttons held, as the window system reports it.
inline void MoveMouse(TForm1& form, int x, int y, Qt::MouseButtons buttons) {
    const QPointF local(x, y);
    QMouseEvent event(QEvent::MouseMove, local, form.View->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(form.View, &event);
}

inline std::string Text(const QString& text) { return text.toStdString(); }

}  // namespace viewertest
