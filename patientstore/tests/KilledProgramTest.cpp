// A program of the suite killed outright in the middle of the store's work:
// the next operation on the same folder finds the old or the new state and
// nothing else, and the archiver the program started dies with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "MeshFixtures.h"
#include "StoreTestSupport.h"
#include "common/vtkPLYWriterD.h"
#include "patientstore/AbandonedFiles.h"
#include "patientstore/ArchiveCheck.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/Archiver.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "patientstore/TempDirectory.h"
#include "platform/DateTime.h"
#include "platform/tests/KilledChild.h"

namespace {

const platform::TDateTime kDay = platform::EncodeDate(2021, 5, 24);

std::set<std::string> WorkDirectories(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find("KOBLEX-") != std::string::npos)
            names.insert(name);
    }
    return names;
}

bool HoldsStaging(const std::string& folder)
{
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_directory() && e.path().filename().string().rfind(".KOBLEX-{", 0) == 0)
            return true;
    return false;
}

// Stops the work at its stopAt-th progress report.
class StopAtReport : public zelutil::ProgressCallback {
public:
    explicit StopAtReport(int stopAt) : stopAt_(stopAt) {}
    bool Report(double, bool) override
    {
        if (++reports_ == stopAt_)
            KilledChild::Stop();
        return false;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }

private:
    int stopAt_;
    int reports_ = 0;
};

NewMeshMap Models(double radius)
{
    NewMeshMap meshes;
    meshes[Upper].Mesh = Sphere(0, 0, 0, radius);
    meshes[Lower].Mesh = Sphere(0, 0, -3, radius);
    return meshes;
}

void Save(const std::string& dir, NewMeshMap meshes, const std::string& name, zelutil::ProgressCallback* progress)
{
    MeshCheckMode mode = MeshCheckSkip;
    SaveNewSeries(dir, SeriesInfo(name, kDay), &meshes, &mode, progress);
}

class KilledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "no 7za on this machine";
        patient = temp.Folder("patient");
        Save(patient, Models(1), "Old", nullptr);
        old = FolderSnapshot(patient);
    }
    // The next operation on the folder: renaming the series rewrites the names.
    void RenameSeries() { MoveSeries(patient, SeriesInfo("Old", kDay), patient, kDay); }

    PrivateTemp temp;
    std::string patient;
    std::map<std::string, std::string> old;
};

} // namespace

TEST_F(KilledProgram, DuringASeriesSave)
{
    {
        // Killed once the upper model is staged, before anything is in place.
        KilledChild save([&] {
            StopAtReport stop(2);
            Save(patient, Models(2), "New", &stop);
        });
        ASSERT_TRUE(save.Stopped());
        EXPECT_TRUE(HoldsStaging(patient));
    }
    RenameSeries();
    EXPECT_EQ(FolderSnapshot(patient), old);

    // A save that runs through gives the new state, and nothing else.
    Save(patient, Models(2), "New", nullptr);
    std::set<std::string> names;
    for (const auto& [name, bytes] : FolderSnapshot(patient))
        names.insert(name);
    std::set<std::string> oldNames;
    for (const auto& [name, bytes] : old)
        oldNames.insert(name);
    EXPECT_EQ(names, oldNames);
    EXPECT_NE(FolderSnapshot(patient), old);
}

TEST_F(KilledProgram, DuringAMergeWhileAnotherProgramWorks)
{
    // The incoming patient, as an archive made by the real 7za.
    const std::string source = temp.Folder("source");
    Save(source, Models(3), "Incoming", nullptr);
    std::set<std::string> files;
    for (const auto& [name, bytes] : FolderSnapshot(source))
        files.insert(source + "/" + name);
    const std::string archive = temp.Path("incoming.vld");
    CreateArchive(files, archive, ArchiveFormat7z, nullptr, false);

    // Another program keeps its work directory while the merge is killed.
    KilledChild other([] {
        TempDirectory work;
        KilledChild::Stop();
    });
    ASSERT_TRUE(other.Stopped());
    const std::set<std::string> othersWork = WorkDirectories(temp.Root());
    ASSERT_EQ(othersWork.size(), 2u); // the folder and its lock

    {
        KilledChild merge([&] {
            TempDirectory work;
            ExtractPatientArchiveChecked(archive, work.GetPath(), nullptr);
            MeshCheckMode mode = MeshCheckSkip;
            StopAtReport stop(3); // once the first incoming file is staged
            MergePatientDirectory(patient, work.GetPath(), {kDay}, &mode, &stop);
        });
        ASSERT_TRUE(merge.Stopped());
        EXPECT_TRUE(HoldsStaging(patient));
        EXPECT_EQ(WorkDirectories(temp.Root()).size(), 4u);
    }
    // What the next program start does: the killed one's work directory goes,
    // the live one's stays.
    SweepAbandonedWorkDirectories();
    EXPECT_EQ(WorkDirectories(temp.Root()), othersWork);

    RenameSeries();
    EXPECT_EQ(FolderSnapshot(patient), old);

    other.Kill();
    SweepAbandonedWorkDirectories();
    EXPECT_TRUE(WorkDirectories(temp.Root()).empty());
}

TEST_F(KilledProgram, DuringAnArchiveWrite)
{
    const std::string real = GetArchiverPath();
    const std::string folder = temp.Folder("archives");
    const std::string archive = folder + "/Ann Lee.vld";
    std::set<std::string> files;
    for (const auto& [name, bytes] : old)
        files.insert(patient + "/" + name);
    CreateArchive(files, archive, ArchiveFormat7z, nullptr, false);
    const std::string oldArchive = ReadTextFile(archive);

    // A slow archiver: the real 7za writes the archive, then the process
    // that the program started records its id and stays.
    const std::string bin = temp.Folder("bin");
    const std::string pidFile = temp.Path("7za.pid");
    WriteTextFile(bin + "/7za", "#!/bin/sh\n'" + real + "' \"$@\" > /dev/null || exit $?\n" +
                                     "echo $$ > '" + pidFile + ".part' && mv '" + pidFile + ".part' '" + pidFile +
                                     "'\nexec sleep 30\n");
    ::chmod((bin + "/7za").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";

    pid_t archiver = 0;
    {
        KilledChild write([&] {
            ::setenv("PATH", (bin + ":" + path).c_str(), 1);
            struct Waiting : zelutil::ProgressCallback {
                std::string pidFile;
                bool Report(double, bool) override
                {
                    if (Exists(pidFile))
                        KilledChild::Stop();
                    return false;
                }
                bool Restart(double x, bool c) override { return Report(x, c); }
            } waiting;
            waiting.pidFile = pidFile;
            CreateArchive(files, archive, ArchiveFormat7z, &waiting, false);
        });
        ASSERT_TRUE(write.Stopped());
        EXPECT_TRUE(HoldsStaging(folder));
        archiver = std::stoi(ReadTextFile(pidFile));
        ASSERT_GT(archiver, 0);
    }
    EXPECT_TRUE(ProcessGone(archiver, 3000)) << "the archiver outlived the program that started it";
    ::kill(archiver, SIGKILL);
    EXPECT_EQ(ReadTextFile(archive), oldArchive);

    // The next write beside the archive: the new archive, and nothing else.
    CreateArchive(files, folder + "/Other.vld", ArchiveFormat7z, nullptr, false);
    const std::vector<std::string> names = FolderEntryNames(folder);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann Lee.vld", "Other.vld"}));
    SweepAbandonedWorkDirectories();
    EXPECT_TRUE(WorkDirectories(temp.Root()).empty());
}
