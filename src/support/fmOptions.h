#pragma once

#include <QDialog>
#include <QPointer>

class QAbstractItemDelegate;
class QModelIndex;
class QPushButton;
class QToolButton;

namespace kd {

class ClientDataSet;
class GridView;
class PerRowDelegate;

// The SEQ computed before the latest insert; kept for the whole run of the program.
extern int NextSeq;

// The options editor: every record of the options file in a grid, ordered by SEQ. The file is
// written after every post and when the window closes. Constructible without exec() so that tests
// can drive it; FormPaint() loads the file (the first paint calls it).
class TfmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfmOptions(QWidget* parent = nullptr);
    ~TfmOptions() override;

    QString lDBXMLFile;   // the options file being edited

    ClientDataSet* cdsOptions = nullptr;
    QWidget* cxGrid1 = nullptr;
    GridView* cxTVOptions = nullptr;
    QWidget* cxTVOptionsNavigator = nullptr;
    QPushButton* BtnCommit = nullptr;

    // Navigator buttons, by their command: First, Prior, Next, Last, Append, Delete, Edit, Post, Cancel.
    QToolButton* navigatorButton(const QString& command) const;

    // Loads the options file while cdsOptions is not open; a missing file becomes an empty store.
    // A file that cannot be loaded is reported and the window closes without writing it.
    void FormPaint();
    // Writes the options file; false (the error reported) when the write failed.
    bool FormClose();
    // F2 edit (a new record on an empty table), F3 post, F5 refresh.
    void FormKeyDown(int key);
    // A click on a cell: the "Icon" record makes the whole view read-only.
    void cxTVOptionsCellClick(int row, int column);
    // The CONTENT editors chosen by the row's TYPE.
    QAbstractItemDelegate* cxTVOptionsCONTENTGetProperties(const QModelIndex& index) const;
    QAbstractItemDelegate* cxTVOptionsCONTENTGetPropertiesForEdit(const QModelIndex& index) const;
    // The blob editor's button: loads a chosen file's bytes into CONTENT.
    void cxEditRepositoryBlobPropertiesButtonClick();

    bool loadFailed() const { return m_loadFailed; }

    // Editors of the CONTENT column (owned by the window).
    QAbstractItemDelegate* cxEditRepositoryInteger = nullptr;
    QAbstractItemDelegate* cxEditRepositoryDate = nullptr;
    QAbstractItemDelegate* cxEditRepositoryString = nullptr;
    QAbstractItemDelegate* cxEditRepositoryMemo = nullptr;
    QAbstractItemDelegate* cxEditRepositoryBlob = nullptr;

public slots:
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cdsOptionsBeforeInsert();
    void cdsOptionsNewRecord();
    void cdsOptionsAfterPost();
    void navigate(const QString& command);
    void showNewRecord();
    QString rowType(const QModelIndex& index) const;
    void loadFile();

    bool m_loadFailed = false;
    bool m_loadQueued = false;
    bool m_closing = false;
    QEvent* m_lastKey = nullptr;
    QPointer<QObject> m_lastKeyTarget;
};

} // namespace kd
