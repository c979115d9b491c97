/*
 * Tests TVersionInfo over a TVersionResource, the application's own version object, and the user
 * name, host name and caption helpers. A translation's language and charset select its string
 * table by the key of their eight upper-case hex digits. DoGetString reads from translation 0, and
 * an index outside the translations raises EListError. A null resource gives an invalid object
 * that answers empty texts and zeros. GetAppVersionInfo always returns one object, held by the
 * single TApplicationVersionContainer among the application's direct children.
 */
#include "ApplicationVersionHelper.h"
#include "BuildInfo.h"
#include "GlobalDefinitions.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Translation 0 (0x0409, 0x04B0) maps to the key "040904B0", and translation 1 maps to "040704E4".
TVersionResource TwoTranslations()
{
    TVersionResource r;
    r.FileVersion = 0x0001000200030004ull;
    r.ProductVersion = 0x0008000000000000ull;
    // FileFlags() reports these flags masked: 0xFF with 0x3F gives 0x3F.
    r.FileFlags = 0xFF;
    r.FileFlagsMask = 0x3F;
    r.FileType = 1;
    r.Translations = {{0x0409, 0x04B0}, {0x0407, 0x04E4}};
    r.StringTables["040904B0"] = {{"ProductName", "Product EN"}, {"ProductVersion", "1.2.3"}};
    r.StringTables["040704E4"] = {{"ProductName", "Produkt DE"}};
    // A table under a lower-case identifier must not be found.
    r.StringTables["040904b0"] = {{"ProductName", "wrong"}};
    return r;
}

}  // namespace

TEST(VersionInfo, StringsAreReadFromTheTableOfTheTranslation)
{
    const TVersionResource r = TwoTranslations();
    TVersionInfo v(&r);
    ASSERT_TRUE(v.Valid());
    EXPECT_EQ(v.TranslationCount(), 2);
    EXPECT_EQ(v.DoGetString("ProductName"), "Product EN");
    EXPECT_EQ(v.GetString("ProductName", 1), "Produkt DE");
    // The German table has no ProductVersion, and the lookup does not fall back to the English
    // table.
    EXPECT_EQ(v.GetString("ProductVersion", 1), "");
    EXPECT_EQ(v.DoGetString("Comments"), "");
    EXPECT_EQ(v.GetLanguage(0), 0x0409);
    EXPECT_EQ(v.GetCharset(1), 0x04E4);
    EXPECT_EQ(v.GetLanguageName(0), "English (United States)");
    EXPECT_EQ(v.FileVersion(), 0x0001000200030004ull);
    EXPECT_EQ(v.FileFlags(), 0x3Fu);
}

// Indexes 2 and -1 both lie outside the two translations.
TEST(VersionInfo, IndexOutsideTheTranslationsRaises)
{
    const TVersionResource r = TwoTranslations();
    TVersionInfo v(&r);
    EXPECT_THROW(v.GetString("ProductName", 2), EListError);
    EXPECT_THROW(v.GetString("ProductName", -1), EListError);
    EXPECT_THROW(v.GetLanguage(2), EListError);

    // Without translations the object is still valid, but DoGetString needs translation 0 and so
    // raises.
    TVersionResource none = r;
    none.Translations.clear();
    TVersionInfo noTranslation(&none);
    EXPECT_TRUE(noTranslation.Valid());
    EXPECT_THROW(noTranslation.DoGetString("ProductName"), EListError);
}

TEST(VersionInfo, InvalidObjectGivesEmptyTextsAndZeros)
{
    // The cast picks the resource-pointer constructor for the null argument rather than the path
    // one used below.
    TVersionInfo v(static_cast<const TVersionResource*>(nullptr));
    EXPECT_FALSE(v.Valid());
    EXPECT_EQ(v.DoGetString("ProductName"), "");
    EXPECT_EQ(v.FileVersion(), 0u);
    EXPECT_EQ(v.TranslationCount(), 0);

    TVersionInfo other("/bin/sh");
    EXPECT_FALSE(other.Valid()) << "only the running program carries our version information";
}

TEST(VersionInfo, TheRunningProgramCarriesTheBuildIdentity)
{
    TVersionInfo& v = GetAppVersionInfo();
    ASSERT_TRUE(v.Valid());
    EXPECT_EQ(v.DoGetString("ProductName"), "Corvantilex");
    EXPECT_EQ(v.DoGetString("ProductVersion"), "8.0.0");
    EXPECT_EQ(v.DoGetString("LegalCopyright"), BuildInfo::LegalCopyright);
    EXPECT_EQ(v.DoGetString("Comments"), "");
    EXPECT_EQ(v.GetLanguage(0), 0x0409);
    EXPECT_EQ(v.GetCharset(0), 0x04B0);
    // The top 16 bits of the 64-bit product version hold the major number 8.
    EXPECT_EQ(v.ProductVersion() >> 48, 8u);
}

// Repeated calls return the same address, and the application holds exactly one container as a
// direct child.
TEST(VersionInfo, OneContainerForTheApplication)
{
    TVersionInfo* first = &GetAppVersionInfo();
    TVersionInfo* second = &GetAppVersionInfo();
    EXPECT_EQ(first, second);
    const auto containers = QCoreApplication::instance()->findChildren<TApplicationVersionContainer*>(
        QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(containers.size(), 1);
}

TEST(VersionInfo, UserNameFallsBack)
{
    // The first non-empty candidate wins; null and "" are both skipped, and the last fallback is
    // the number 1000 as text.
    EXPECT_EQ(ChooseUserName("anna", "bert", "carl", 1000), "anna");
    EXPECT_EQ(ChooseUserName(nullptr, "bert", "carl", 1000), "bert");
    EXPECT_EQ(ChooseUserName("", "", "carl", 1000), "carl");
    EXPECT_EQ(ChooseUserName(nullptr, nullptr, nullptr, 1000), "1000");
    EXPECT_FALSE(GetWindowsUserName().empty());
}

TEST(VersionInfo, HostNameFallsBack)
{
    // Both null and "" fall back to "localhost".
    EXPECT_EQ(ChooseHostName("lab-pc"), "lab-pc");
    EXPECT_EQ(ChooseHostName(""), "localhost");
    EXPECT_EQ(ChooseHostName(nullptr), "localhost");
    EXPECT_FALSE(GetDnsHostName().empty());
}

#include "ProgramEntry.h"

TEST(VersionInfo, MainWindowCaption)
{
    // The caption joins "Tovek", the product name and the product version.
    EXPECT_EQ(ApplicationTitleFromVersion(GetAppVersionInfo()), "Tovek Corvantilex 8.0.0");
}
