#pragma once

#include <QWidget>

class QPainter;
class QTabWidget;

namespace kd {

class GridView;
struct FooterCell;

// The never-shown form that owns the grid views the import windows' lookup editors drop down:
// customers, stock items, projects and stock locations, bound to the lookup data module's lists.
class TKelvraComLookup : public QWidget {
    Q_OBJECT
public:
    explicit TKelvraComLookup(QWidget* parent = nullptr);
    ~TKelvraComLookup() override;

    GridView* gvARCustomer = nullptr;
    GridView* gvSTItem = nullptr;
    GridView* gvProject = nullptr;
    GridView* gvSTLocation = nullptr;
    QTabWidget* PageControl = nullptr;

    // Footer cell of a description or company-name column: blank, or the text typed into the
    // lookup editor (the view's incremental filter) in blue bold.
    void gvGLAccountDescriptionCustomDrawFooterCell(GridView* Sender, QPainter& ACanvas, const FooterCell& AViewInfo,
                                                    bool& ADone);

    // Binds the views to the lists of the current lookup data module.
    void bindToDataModule();
};

// The one repository, created on the first call and destroyed when the application ends.
TKelvraComLookup* GetKelvraComLookup();
// Destroys the repository now (the next call of GetKelvraComLookup creates a new one).
void ReleaseKelvraComLookup();

} // namespace kd
