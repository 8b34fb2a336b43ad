#pragma once
// What the GUI tests share: a private HOME, data and temporary folder set before the application
// starts (so that no test touches the user's folders), the offscreen platform, and a watcher
// that answers modal boxes and dialogs the way a person would.

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace ferrant::test {

// The private folder of this test run (HOME), with a trailing "/".
QString testHome();

// Sets HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and TMPDIR to fresh
// folders below a new temporary folder, and QT_QPA_PLATFORM to offscreen unless it is set. Call
// before the QApplication is made; the folder is removed at exit. Scans take turns on a
// semaphore of this run's own.
void setUpTestEnvironment();

// Answers every modal widget that opens while it lives: a QMessageBox is recorded (its text in
// texts()) and answered with the next scripted button (else its default button); any other modal
// dialog goes to the handler for its objectName, or is rejected.
class TModalWatcher : public QObject {
    Q_OBJECT
public:
    TModalWatcher();
    ~TModalWatcher() override;

    void script(std::initializer_list<QMessageBox::StandardButton> answers);
    void onDialog(const QString& objectName, std::function<void(QWidget*)> handler);
    QStringList texts() const { return texts_; }
    void clear() { texts_.clear(); }

private:
    void poll();
    QTimer timer_;
    QStringList texts_;
    QList<QMessageBox::StandardButton> answers_;
    QHash<QString, std::function<void(QWidget*)>> handlers_;
    QPointer<QWidget> handled_;
};

} // namespace ferrant::test

namespace ferrant::gui {
class TfrmMain;
}

namespace ferrant::test {

// A new, shown main window whose duplicates note the watcher answers with "Don't show again".
std::unique_ptr<ferrant::gui::TfrmMain> makeMainWindow(TModalWatcher& watcher);

// Writes a file of the given size (filled with 'x') below the folder, making its parents.
void writeFile(const QString& path, qint64 size);

// What is wrong with the accelerators of a menu's items: empty when every item (separators
// aside) has one ("&" before a letter) that no other item of the menu has and no caption holds
// the Windows word "Explorer"; else the caption at fault with the reason.
QString menuAcceleratorFault(const QMenu& menu);

} // namespace ferrant::test

// main() of a GUI test: the test environment, the application, the Qt host, then the test class.
#define FERRANT_GUI_TEST_MAIN(TestClass)                                                                     \
    int main(int argc, char** argv) {                                                                        \
        ferrant::test::setUpTestEnvironment();                                                               \
        QApplication app(argc, argv);                                                                        \
        ferrant::gui::TQtHost host;                                                                          \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
