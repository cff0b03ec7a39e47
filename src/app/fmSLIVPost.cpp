// The import window's Post command. btnPostClick takes the window's run lock and hands
// PostDocumentsProc to the frame's ShowWait. The run holds the grids, finds the business object of
// the window's kind on ComServer (kept in BizObject) and, through DocumentPoster, its two
// datasets; then it shows the progress window and lets the poster store every checked document,
// one New, header, lines and Save at a time, showing each document's number and letting pending
// messages through once per document. The grids show the run's end before "Done" is said over the
// progress window, which hides after it, and also after a failure.
#include "app/fmSLIV.h"

#include "app/Application.h"
#include "app/DocumentPoster.h"
#include "app/ImportOptions.h"
#include "app/ServerObjects.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "widgets/Dialogs.h"
#include "widgets/Editors.h"

#include <QScopeGuard>

#include <optional>

namespace kd {

void TfmSLIV::btnPostClick()
{
    // The window's datasets are this run's own until it ends.
    RunLock lock(*this);
    if (!lock.taken())
        return;
    int i = 0;
    m_owner.ShowWait([this, &i] { PostDocumentsProc(i); });
}

void TfmSLIV::PostDocumentsProc(int& i)
{
    // The grids leave the run's records alone and show them once it has ended.
    std::optional<ViewHold> hold(std::in_place, *this);
    const ServerBizObject bizObject = ServerBizObject::find(ComServer, FKind.bizType);
    BizObject = bizObject.object();
    const ImportOptions options(sOptionPath);
    DocumentPoster poster(
        bizObject, *cdsMain, *cdsDetail, FKind, options,
        [this] { return edProject ? edProject->value() : QString(); },
        [this] { return edLocation ? edLocation->value() : QString(); });

    if (progressBar())
        progressBar()->show();
    const auto hideProgress = qScopeGuard([this] {
        if (progressBar())
            progressBar()->hide();
    });
    poster.run(i, runProgress(QStringLiteral("Posting Document No :- ")));
    // The grids show the run's end (records, footers, statuses) before "Done" is said.
    hold.reset();
    // Over the progress window, which stays until the message is closed.
    QWidget* over = progressBar() && progressBar()->isVisible() ? static_cast<QWidget*>(progressBar()) : this;
    Dialogs::instance().message(over, applicationTitle(), QStringLiteral("Done"), Dialogs::Icon::Information,
                                int(Dialogs::Button::Ok));
}

} // namespace kd
