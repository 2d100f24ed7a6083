// The branding window through its real widgets on a temporary agent database.

#include "startup/ui/frmClientSettings.h"

#include "platform/SettingsStore.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "startup/HeadOfficeLogin.h"
#include "startup/RunContext.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "SignInFixture.h"

using namespace signintest;
using startup::frmClientSettings;

namespace {

class BrandingWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        f.open();
        startup::RunContext& g = startup::runContext();
        g.backgroungImagePath = QStringLiteral("/img/sfondo.jpg");
        g.startImagePath = QStringLiteral("/img/avvio.jpg");
        g.logoImagePath = QStringLiteral("/img/logo.jpg");
        g.registerName = QStringLiteral("Ditta Prova");
        g.onLineServicesURL.clear();  // an empty address changes nothing at load
        platform::setSoftwareName(QStringLiteral("Zelt Order"));
    }
    void TearDown() override { platform::setSoftwareName(QString()); }
    std::vector<QLineEdit*> adminBoxes(frmClientSettings& w) {
        return {w.txtSoftwareName(), w.txtRegisterName(), w.txtOnLineServicesURL()};
    }

    SignInDb f;
    platform::ScriptedBoxes boxes;
};

TEST_F(BrandingWindow, AdministratorFieldsLockedAtLoadBelowLevelOne) {
    for (int level : {-1, 0, 1}) {
        f.db->SetAccessLevel(level);
        frmClientSettings w;
        for (QLineEdit* box : adminBoxes(w)) EXPECT_EQ(box->isReadOnly(), level != 1) << level;
        // The picture boxes stay open to everybody.
        EXPECT_FALSE(w.txtStartImage()->isReadOnly());
        w.txtOnLineServicesURL()->setText(QStringLiteral("https://sede.example/zo"));
        for (QLineEdit* box : adminBoxes(w)) EXPECT_EQ(box->isReadOnly(), level != 1) << level;
        // A locked box looks locked and says why; typing changes nothing.
        for (QLineEdit* box : adminBoxes(w)) {
            const QPalette p = box->palette();
            EXPECT_EQ(p.color(QPalette::Base) == p.color(QPalette::Window), level != 1) << level;
            EXPECT_EQ(box->toolTip() == QStringLiteral("Modificabile solo dall'Amministratore"), level != 1);
        }
        const QString before = w.txtRegisterName()->text();
        QTest::keyClicks(w.txtRegisterName(), QStringLiteral("X"));
        EXPECT_EQ(w.txtRegisterName()->text() == before, level != 1) << level;
    }
}

TEST_F(BrandingWindow, ShowsAndWritesTheSixParameters) {
    f.db->SetAccessLevel(1);
    frmClientSettings w;
    w.show();
    EXPECT_EQ(w.txtBackgroundImage()->text(), QStringLiteral("/img/sfondo.jpg"));
    EXPECT_EQ(w.txtRegisterName()->text(), QStringLiteral("Ditta Prova"));
    EXPECT_EQ(w.txtSoftwareName()->text(), QStringLiteral("Zelt Order"));

    w.txtSoftwareName()->setText(QStringLiteral("Ordini Rossi"));
    w.txtOnLineServicesURL()->setText(QStringLiteral("https://sede.example/zo"));
    w.txtLogoImage()->clear();
    w.cmdConfirm()->click();
    EXPECT_TRUE(w.blnConfirmed());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(f.db->GetSysParam(QStringLiteral("SoftwareName")), QStringLiteral("Ordini Rossi"));
    EXPECT_EQ(f.db->GetSysParam(QStringLiteral("OnLineServicesURL")),
              QStringLiteral("https://sede.example/zo"));
    EXPECT_EQ(f.db->GetSysParam(QStringLiteral("RegisterName")), QStringLiteral("Ditta Prova"));
    EXPECT_EQ(f.db->GetSysParam(QStringLiteral("BackgroungImagePath")), QStringLiteral("/img/sfondo.jpg"));
    EXPECT_EQ(f.db->GetSysParam(QStringLiteral("LogoImagePath"), QStringLiteral("x")), QString());
    EXPECT_EQ(platform::softwareName(), QStringLiteral("Ordini Rossi"));
    EXPECT_EQ(startup::runContext().onLineServicesURL, QStringLiteral("https://sede.example/zo"));
    EXPECT_TRUE(startup::runContext().logoImagePath.isEmpty());
}

TEST_F(BrandingWindow, TheLoginIsNeverShownAndATypedOneGoesToThePrivateSettings) {
    QTemporaryDir settings;
    platform::SettingsStore::setRootDir(settings.path());
    const QString agent = startup::runContext().codeAgente;
    startup::runContext().codeAgente = QStringLiteral("A01");
    f.db->SetAccessLevel(1);
    // An address of an earlier version, with the login inside: shown without
    // it, and kept as it is when confirmed unchanged (nothing is lost).
    const QString old = QStringLiteral("https://vecchio:chiave-1@sede.example/zo/");
    f.db->SetSysParam(QStringLiteral("OnLineServicesURL"), old);
    {
        frmClientSettings w;
        EXPECT_EQ(w.txtOnLineServicesURL()->text(), QStringLiteral("https://sede.example/zo/"));
        w.cmdConfirm()->click();
        EXPECT_EQ(f.db->GetSysParam(QStringLiteral("OnLineServicesURL")), old);
    }
    // A login typed into the address goes to the agent's settings.
    {
        frmClientSettings w;
        w.txtOnLineServicesURL()->setText(QStringLiteral("https://nuovo:chiave-2@sede.example/zo/"));
        w.cmdConfirm()->click();
    }
    EXPECT_EQ(f.db->GetSysParam(QStringLiteral("OnLineServicesURL")),
              QStringLiteral("https://sede.example/zo/"));
    EXPECT_EQ(startup::runContext().onLineServicesURL, QStringLiteral("https://sede.example/zo/"));
    const startup::HeadOfficeLogin login = startup::ReadHeadOfficeLogin(QStringLiteral("A01"));
    EXPECT_EQ(login.origin, QStringLiteral("https://sede.example:443"));
    EXPECT_EQ(login.user, QStringLiteral("nuovo"));
    EXPECT_EQ(login.password, QStringLiteral("chiave-2"));
    // Group and others have no rights on the settings that hold it.
    const QFile::Permissions p = QFile::permissions(platform::SettingsStore::fileFor(platform::appName()));
    EXPECT_TRUE(p & QFile::ReadOwner);
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    frmClientSettings w;
    EXPECT_FALSE(w.txtOnLineServicesURL()->text().contains(QStringLiteral("chiave")));
    startup::runContext().codeAgente = agent;
    platform::SettingsStore::setRootDir(QString());
}

TEST_F(BrandingWindow, CancelWritesNothing) {
    f.db->SetAccessLevel(1);
    frmClientSettings w;
    w.show();
    w.txtRegisterName()->setText(QStringLiteral("Altra Ditta"));
    w.cmdCancel()->click();
    EXPECT_FALSE(w.blnConfirmed());
    EXPECT_FALSE(f.db->SysParamExists(QStringLiteral("RegisterName")));
    EXPECT_EQ(startup::runContext().registerName, QStringLiteral("Ditta Prova"));
}

TEST_F(BrandingWindow, PictureBrowseNeedsTheAdministrator) {
    platform::ScriptedFileDialogs files;
    f.db->SetAccessLevel(0);
    {
        frmClientSettings w;
        w.cmdSelStartImage()->click();
        EXPECT_EQ(boxes.lastText(), QStringLiteral("Utente non abilitato"));
        EXPECT_TRUE(files.proposed().empty());
    }
    f.db->SetAccessLevel(1);
    frmClientSettings w;
    files.answer(QStringLiteral("/img/nuovo_logo.jpg"));
    w.cmdSelLogoPath()->click();
    EXPECT_EQ(w.txtLogoImage()->text(), QStringLiteral("/img/nuovo_logo.jpg"));
    files.answer(QString());  // cancelled
    w.cmdSelImagePath()->click();
    EXPECT_EQ(w.txtBackgroundImage()->text(), QStringLiteral("/img/sfondo.jpg"));
}

}  // namespace
