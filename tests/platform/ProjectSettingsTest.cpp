// Projects named by file or by registered name, and the settings file kept
// beside each project.

#include "platform/system/ProjectResolution.h"
#include "platform/system/ProjectSettings.h"
#include "platform/system/Registry.h"
#include "platform/system/RegistryError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

using namespace ov::sys;

namespace {

QString ProjectKey(const QString& name) { return kProjectsKey.toString() + u'\\' + name; }

class ProjectSettingsTest : public ::testing::Test {
protected:
    ProjectSettingsTest() : m_registry(m_dir.filePath("registry.ini")) {
        for (const auto& [project, name, value] : {std::array<QString, 3>{"Plant1", "Path", m_dir.path() + "/"},
                                                   {"Plant2", "Path", "/srv/plants\\"}, {"NoPath", "Description", "no folder"}})
            EXPECT_TRUE(m_registry.WriteValue(Hive::LocalMachine, ProjectKey(project), name, value)) << project.toStdString();
    }

    QString InFolder(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
    Registry m_registry;
};

TEST_F(ProjectSettingsTest, ResolvesFilePathsAndRegisteredNames) {
    const std::pair<const char*, QString> cases[] = {
        {"C:/x/Plant.OVS ", "C:/x/Plant.OVS"}, {"Plant1", InFolder("Plant1.ovs")}, {"Plant1  ", InFolder("Plant1.ovs")},
        {"Plant2", "/srv/plants/Plant2.ovs"}, {"", ""}, {"   ", ""},
        // A name without a registered folder stands for a file in no folder, which the load then
        // misses; only the extension .ovs makes a file path.
        {"Unregistered", "/Unregistered.ovs"}, {"NoPath", "/NoPath.ovs"}, {"Plant.ovs.bak", "/Plant.ovs.bak.ovs"},
    };
    for (const auto& [argument, file] : cases) EXPECT_EQ(ResolveProjectFile(argument, m_registry), file) << argument;
    EXPECT_TRUE(RegisteredProjectFolder("NoPath", m_registry).isEmpty());
    EXPECT_FALSE(IsProjectName("C:/x/Plant.OVS  "));
    EXPECT_TRUE(IsProjectName("Plant1"));
}

TEST_F(ProjectSettingsTest, AnUnreadableRegistryFailsNamesButNotFilePaths) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("broken.ini"));
    const Registry broken(InFolder("broken.ini"));
    EXPECT_THROW(ResolveProjectFile("Plant1", broken), RegistryError);
    EXPECT_EQ(ResolveProjectFile("/x/plant.ovs", broken), "/x/plant.ovs");
    ProjectSettings settings;
    EXPECT_THROW(settings.Open("Plant1", broken), RegistryError);
}

TEST_F(ProjectSettingsTest, SettingsLiveBesideTheProjectAndSurviveReopening) {
    ProjectSettings settings;
    ASSERT_TRUE(settings.Open("Plant1", m_registry));
    EXPECT_EQ(settings.FilePath(), InFolder("Plant1.settings.ini"));
    EXPECT_EQ(settings.Read("Export", "Folder", "none"), "none") << "no settings file yet";
    ASSERT_TRUE(settings.Write("Export", "Folder", "/tmp/out"));
    ASSERT_TRUE(settings.Write("Columns", "Width", "120"));
    settings.Close();
    EXPECT_EQ(settings.FilePath(), "");
    EXPECT_EQ(settings.Read("Export", "Folder", "closed"), "closed");
    EXPECT_FALSE(settings.Write("Export", "Folder", "/elsewhere"));

    // The same project opened by its file finds the same settings.
    ProjectSettings byFile;
    ASSERT_TRUE(byFile.Open(InFolder("Plant1.OVS"), m_registry));
    EXPECT_EQ(byFile.FilePath(), InFolder("Plant1.settings.ini"));
    EXPECT_EQ(byFile.Read("export", "folder", "x"), "/tmp/out");
    ASSERT_TRUE(byFile.DeleteSection("Export"));
    EXPECT_EQ(byFile.Read("Export", "Folder", "gone"), "gone");
    EXPECT_EQ(byFile.Read("Columns", "Width", "x"), "120");

    EXPECT_EQ(ProjectSettings::SettingsFileFor("/x/plant.v2.ovs"), "/x/plant.v2.settings.ini");
}

TEST_F(ProjectSettingsTest, AServerProjectKeepsItsLocalFilesNamedWithoutRoleOrPassword) {
    const QString a = ov::sys::ServerProjectLocalBase("postgresql://anna:secret@plant-db:5433/plant?project=Line3");
    const QString b = ov::sys::ServerProjectLocalBase("postgresql://bert@plant-db:5433/plant?project=Line3&sslmode=require");
    EXPECT_EQ(a, b) << "one project, one place, whoever logs on";
    EXPECT_FALSE(a.contains("secret") || a.contains("anna"));
    EXPECT_NE(a, ov::sys::ServerProjectLocalBase("postgresql://anna@plant-db:5433/plant?project=Line4"));
    EXPECT_NE(a, ov::sys::ServerProjectLocalBase("postgresql://anna@plant-db/plant?project=Line3")) << "another port";
    EXPECT_EQ(ProjectSettings::SettingsFileFor("postgresql://anna@plant-db:5433/plant?project=Line3"), a + ".settings.ini");
}

TEST_F(ProjectSettingsTest, OpenFailsWithoutAProjectAndLeavesNoneOpen) {
    ProjectSettings settings;
    EXPECT_FALSE(settings.Open("", m_registry));
    ASSERT_TRUE(settings.Open("Plant1", m_registry));
    EXPECT_FALSE(settings.Open("Unregistered", m_registry));
    EXPECT_FALSE(settings.IsOpen());
    EXPECT_FALSE(settings.Write("A", "k", "1"));
    EXPECT_FALSE(QFile::exists(InFolder("Plant1.settings.ini")));
}

}  // namespace
