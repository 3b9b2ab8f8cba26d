#include "app/diagnostics/BootReport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Integrity = BootReport::BuildIntegrity;
using Container = BootReport::ContainerState;

TEST(BootReportTest, EvaluationFaultsAndSummaryLine) {
    struct Case {
        bool signatureValid, testingMode, folderExists;
        Integrity integrity;
        const char* summary;
    };
    const Case cases[] = {
        {true, false, true, Integrity::signed_, "integrity=signed container=present faults=none"},
        {true, true, true, Integrity::testHarness, "integrity=testHarness container=present faults=testHarnessKeychain"},
        // The signature decides first, whatever the testing mode says.
        {false, true, true, Integrity::unsigned_, "integrity=unsigned container=present faults=unsignedBuild"},
        {false, false, false, Integrity::unsigned_,
         "integrity=unsigned container=missing faults=unsignedBuild,encryptedDataContainerMissing"},
        {true, false, false, Integrity::signed_, "integrity=signed container=missing faults=encryptedDataContainerMissing"},
    };
    for (const auto& c : cases) {
        const auto report = BootReport::evaluate(c.signatureValid, c.testingMode, c.folderExists);
        EXPECT_EQ(report.integrity, c.integrity) << c.summary;
        EXPECT_EQ(report.encryptedDataContainer, c.folderExists ? Container::present : Container::missing);
        EXPECT_EQ(report.summaryLine(), c.summary);
        EXPECT_LE(report.faults().size(), 2u);
    }
}

TEST(BootReportTest, RawValuesConvertBackAndUnknownWordsConvertToNothing) {
    for (auto value : {Integrity::signed_, Integrity::unsigned_, Integrity::testHarness}) {
        EXPECT_EQ(BootReport::buildIntegrity(BootReport::rawValue(value)), value);
    }
    for (auto value : {Container::present, Container::missing}) {
        EXPECT_EQ(BootReport::containerState(BootReport::rawValue(value)), value);
    }
    for (auto value : {BootReport::Fault::unsignedBuild, BootReport::Fault::testHarnessKeychain,
                       BootReport::Fault::encryptedDataContainerMissing}) {
        EXPECT_EQ(BootReport::fault(BootReport::rawValue(value)), value);
    }
    EXPECT_EQ(BootReport::buildIntegrity("Signed"), std::nullopt);
    EXPECT_EQ(BootReport::containerState(""), std::nullopt);
    EXPECT_EQ(BootReport::fault("undetermined"), std::nullopt);
}

} // namespace
} // namespace velmora
