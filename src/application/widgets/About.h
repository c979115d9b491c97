#pragma once
// The About box: product name, version and copyright of this program, what
// it reads from, the maker's contact data and two links (web, mail). A
// non-modal window created once and shown or hidden by the main window's
// "About" action.

#include <QDialog>
#include <QString>

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// The maker's addresses behind the two links.
struct TAboutContact {
    QString WebLink = QStringLiteral("https://www.tovek.example/");
    QString MailLink = QStringLiteral("mailto:support@tovek.example");
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* AOwner = nullptr, const TAboutContact& contact = TAboutContact());
    ~TAboutBox() override;

    // Fills the labels from the version information and the current language.
    void FormShow();
    // Shows the box when hidden, hides it when shown (the main window's action).
    void ToggleVisible();
    // Binds the main window's "About" action: triggering it toggles the box,
    // and the action is checked exactly while the box is visible (also when
    // the box is closed by its own button).
    void ConnectAction(QAction* actAbout);

    // Hands a web or mail address to the desktop's browser or mail program.
    // Only absolute http and https addresses with a host and mailto
    // addresses are handed on; anything else (files, programs, other
    // schemes) is refused and false returned. The parameters have no meaning
    // for such an address and are never passed on. When no browser or mail
    // program could be started the user is told, and false returned.
    static bool OpenLink(const QString& linkText, const QString& parameters = QString());
    // Whether OpenLink would hand the address on.
    static bool IsOpenableLink(const QUrl& url);

    // Components, named as on the form.
    QFrame* Panel1 = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QLabel* imgTovekLogo = nullptr;
    QLabel* lblContact = nullptr;
    QLabel* lnklblWeb = nullptr;
    QLabel* lnklblMail = nullptr;
    QPushButton* OKButton = nullptr;

    const TAboutContact& Contact() const { return m_contact; }

signals:
    // Sent whenever the box is shown (true) or hidden (false), so the
    // main window's action can show it checked exactly while it is visible.
    void visibilityChanged(bool visible);

public slots:
    // OnLinkClick of both link labels.
    void lnklblWebLinkClick(const QString& link);
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    static QString LinkHtml(const QString& href, const QString& text);

    TAboutContact m_contact;
};
