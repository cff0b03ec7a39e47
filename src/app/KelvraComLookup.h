#pragma once

#include <QWidget>

class QPainter;
class QTabWidget;

namespace kd {

class GridView;
class TdmKelvra;
struct FooterCell;

// The never-shown form that owns the grid views the import windows' lookup editors drop down:
// customers, stock items, projects and stock locations, bound to the lookup data module's lists.
// The frame owns the one instance and makes it on first use.
class TKelvraComLookup : public QWidget {
    Q_OBJECT
public:
    // Builds the pages and views, then binds the views to the data module's lists (none:
    // left unbound).
    explicit TKelvraComLookup(TdmKelvra* lists, QWidget* parent = nullptr);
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

    // Binds the views to the lists of a lookup data module.
    void bindTo(TdmKelvra* lists);
};

// The frame's one repository, created on the first call and destroyed with the frame; none without
// a frame.
TKelvraComLookup* GetKelvraComLookup();

} // namespace kd
