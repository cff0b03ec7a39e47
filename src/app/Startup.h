#pragma once

#include "app/fmMain.h"

#include <memory>

namespace kd {

// The frame's seams in the program: the import window, the options editor and the about box of
// this build, the shell's "open" and the keyboard's lock state.
class ProgramSeams : public FrameSeams {
public:
    bool hasImportWindow() const override { return true; }
    bool hasOptionsEditor() const override { return true; }
    bool hasAboutBox() const override { return true; }
    void createImportWindow(TfmMain& owner, const DocumentKind& kind) override;
    void showOptions(const QString& optionPath) override;
    void showAbout(const QString& historyFile) override;
    bool openUrl(const QUrl& url) override;
    KeyLockState keyLockState() override;
};

// The program's start-up after the application object: the title, the error report, then the frame
// window fmMain (whose creation does the start-up work), the lookup data module dmKelvra and the hidden
// progress window fmProgressBar, in this order; the frame owns the other two. Each is stored in its
// global before its creation handler runs; a handler's failure goes to the error report and the
// object stands all the same. The data module and the progress window are made also when the frame
// asked the application to end. The frame gets seams (the program's own when none are given).
void CreateStartupObjects(std::unique_ptr<FrameSeams> seams = nullptr);

// Frees what CreateStartupObjects made (the program's end; tests between runs): the frame, and with
// it its import windows and the pieces it owns.
void DestroyStartupObjects();

// The whole program: start-up, then the message loop unless the start-up asked to end.
int RunProgram();

} // namespace kd
