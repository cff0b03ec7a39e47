#pragma once

#include <QDialog>

#include <exception>

class QAbstractItemDelegate;
class QModelIndex;
class QPushButton;
class QToolButton;

namespace kd {

class ClientDataSet;
struct DesignScale;
class GridView;
class PerRowDelegate;

// The options editor: every record of the options file in a grid, ordered by SEQ. The file is
// written after every post and when the window closes. Constructible without exec() so that tests
// can drive it; FormPaint() loads the file (the first paint calls it).
class TfmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfmOptions(QWidget* parent = nullptr);
    ~TfmOptions() override;

    QString lDBXMLFile;   // the options file being edited
    // The SEQ computed before the latest insert: the new record's number.
    int NextSeq() const { return m_nextSeq; }

    ClientDataSet* cdsOptions = nullptr;
    QWidget* cxGrid1 = nullptr;
    GridView* cxTVOptions = nullptr;
    QWidget* cxTVOptionsNavigator = nullptr;
    QPushButton* BtnCommit = nullptr;

    // Navigator buttons, by their command: First, Prior, Next, Last, Append, Delete, Edit, Post, Cancel.
    QToolButton* navigatorButton(const QString& command) const;

    // Loads the options file while cdsOptions is not open; a missing file becomes an empty store.
    // A file that cannot be loaded closes the window without writing it; the failure is kept for
    // ShowOptions, which raises it to its caller.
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
    std::exception_ptr loadError() const { return m_loadError; }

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
    // The window's parts, made in this order by the constructor.
    void createOptionsDataSet();
    int createGrid(const DesignScale& scale);
    void createNavigator();
    void createEditRepository(int contentColumn);
    void createCommitButton(const DesignScale& scale);

    void cdsOptionsBeforeInsert();
    void cdsOptionsNewRecord();
    void cdsOptionsAfterPost();
    void navigate(const QString& command);
    void postRecord();
    void showNewRecord();
    QString rowType(const QModelIndex& index) const;
    void loadFile();
    void writeOptionsFile();
    int newRecordRow() const;
    void dropNewRecord();

    bool m_loadFailed = false;
    std::exception_ptr m_loadError;
    // A record appended in the grid is posted at once to get its row, but it is stored only once the
    // user changes it: until then it is left out of every write, and Cancel, a further Append and
    // closing drop it. It is known by the SEQ it was given while it still holds its defaults.
    bool m_hasNew = false;
    int m_newSeq = 0;
    int m_nextSeq = 0;   // the SEQ computed before the latest insert
    bool m_postingNew = false;
    bool m_newLeftOut = false;   // the change log was merged by a write that left it out
    bool m_loadQueued = false;
    bool m_closing = false;
};

} // namespace kd
