#pragma once
// The About box "About Corvane Corp.": the maker's picture and notice, closed by OK.

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

class frmLic : public QDialog {
public:
    explicit frmLic(QWidget* parent = nullptr);

    QLabel* picLogo;
    QLabel* lblTitle;
    QLabel* lblNotice;
    QPushButton* cmdOK;

    // The box's picture: a small LED message board with the program's name on it.
    static QPixmap DrawLogo();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cmdOK_Click();
};
