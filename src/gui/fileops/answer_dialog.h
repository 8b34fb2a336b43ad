#pragma once
// TfrmAnswerDialog: the common ground of the file questions of the copy and delete runs. Each
// button closes the dialog with its fixed result; Escape and the close box answer Cancel.

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include <initializer_list>

namespace ferrant::gui {

class TfrmAnswerDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAnswerDialog(QWidget* parent = nullptr);

    // The answer of the last showing (Cancel until a button was pressed).
    int answer() const { return answer_; }

    void reject() override;

protected:
    // A button that answers result when pressed.
    QPushButton* button(const char* objectName, const QString& caption, int result);
    // The buttons centred in one row.
    static QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);
    // Shows the dialog modally and answers the button's result.
    int execAnswer();

private:
    int answer_;
};

// The window a question is shown over: the active modal dialog, else the active window.
QWidget* questionParent();

} // namespace ferrant::gui
