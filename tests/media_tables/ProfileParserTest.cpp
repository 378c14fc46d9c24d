/*
 * Tests the parser for filter profile strings, in which components such as dmx<type:MP4>_QV are
 * joined by two underscores. A role, an attribute kind and a value code select a component, and
 * its vendor suffix then leads to a vendor code and a class id. The parser keeps a profile and a
 * position between calls, so some tests depend on which call came before. The last tests share one
 * parser through GetProfileParser, where the profile is chosen at each call and threads have to be
 * kept apart.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media/ProfileParser.h"

namespace {

const QString kDefault = QString::fromWCharArray(kDefaultFilterProfile);

// For well-formed literals only: the value is taken without a check that the text was parsed.
GUID Id(const char* text)
{
    return GuidFromString(std::string_view(text)).value();
}

} // namespace

// One lookup and its two answers. The meaning of value depends on kind: as a container 0 is MPEG2,
// 1 MP4, 3 AVI and 4 FLV, while as a codec 1 is AVC. A lookup that finds nothing gives vendor -1
// together with a null class id.
struct VendorRow {
    const char* name;
    QString profile;
    int32_t role;
    int32_t kind;
    int32_t value;
    int32_t vendor;
    const char* clsid;  // null: GUID_NULL
};

class ProfileVendors : public ::testing::TestWithParam<VendorRow> {};

// Both questions go to the same parser, so the second also shows that the position left by the
// first does not disturb a new lookup.
TEST_P(ProfileVendors, VendorAndClassId)
{
    const VendorRow& row = GetParam();
    ProfileParser parser(row.profile);
    EXPECT_EQ(parser.GetFilterVendor(row.role, row.kind, row.value), row.vendor);
    EXPECT_EQ(parser.GetFilterCLSID(row.role, row.kind, row.value), row.clsid ? Id(row.clsid) : GUID_NULL);
}

// In avc_encoder_sd the enc component has no resolution and only the dec component says sd, yet
// the encoder's class id differs from the hd one: the decoder's resolution picks the encoder too.
// The rows with _el and _XY show that a matching component with an unrecognised vendor counts as
// not found.
INSTANTIATE_TEST_SUITE_P(Profile, ProfileVendors, ::testing::Values(
    VendorRow {"mpeg2_demux_el", kDefault, PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0, PROFILE_VENDOR_EL,
               "{136DCBF5-3874-4B70-AE3E-15997D6334F7}"},
    VendorRow {"mp4_demux_own", kDefault, PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 1, PROFILE_VENDOR_QV,
               "{5F19B8FE-BA79-4183-B3CF-FEE4E8F801E4}"},
    VendorRow {"avi_demux_absent", kDefault, PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 3, -1, nullptr},
    VendorRow {"avi_demux_own_added", kDefault + "__dmx<type:AVI>_QV", PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 3,
               PROFILE_VENDOR_QV, "{C589E763-6942-43AA-8C5B-C501492AF638}"},
    VendorRow {"avi_demux_system", kDefault + "__dmx<type:AVI>_MS", PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 3,
               PROFILE_VENDOR_MS, "{1B544C20-FD0B-11CE-8C63-00AA0044B51E}"},
    // A missing resolution counts as hd for both AVC filters.
    VendorRow {"avc_decoder_hd", kDefault, PROFILE_ROLE_DEC, PROFILE_ATTR_CODEC, 1, PROFILE_VENDOR_EL,
               "{5C122C6D-8FCC-46F9-AAB7-DCFB0841E04D}"},
    VendorRow {"avc_encoder_hd", kDefault, PROFILE_ROLE_ENC, PROFILE_ATTR_CODEC, 1, PROFILE_VENDOR_EL,
               "{E09EDEC9-05E3-4AAA-9554-149F94C24780}"},
    VendorRow {"avc_encoder_sd", "enc<type:AVC>_EL__dec<type:AVC;resolution:sd>_EL", PROFILE_ROLE_ENC,
               PROFILE_ATTR_CODEC, 1, PROFILE_VENDOR_EL, "{50FE4845-BF4B-4E56-AD65-E31B44DDF718}"},
    VendorRow {"avc_decoder_cif", "dec<type:AVC;resolution:CIF>_EL", PROFILE_ROLE_DEC, PROFILE_ATTR_CODEC, 1,
               PROFILE_VENDOR_EL, "{BB86CDAD-3833-4EEB-820C-FEC4342DE83B}"},
    VendorRow {"mpeg2_mux_mainconcept", "mux<type:MPEG2>_MC", PROFILE_ROLE_MUX, PROFILE_ATTR_CONTAINER, 0,
               PROFILE_VENDOR_MC, "{CFD28198-115C-4606-BD64-27A7E0051D2A}"},
    VendorRow {"last_component_vendor_runs_to_end", "dmx<type:FLV>_QV", PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 4,
               PROFILE_VENDOR_QV, "{321A2C0D-60C1-4CAB-9432-5B97F528C95D}"},
    VendorRow {"vendor_code_is_case_sensitive", "dmx<type:MPEG2>_el", PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0,
               -1, nullptr},
    VendorRow {"unknown_vendor", "dmx<type:MPEG2>_XY__mux<type:MP4>_QV", PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0,
               -1, nullptr},
    VendorRow {"own_vendor_without_row", kDefault, PROFILE_ROLE_MUX, PROFILE_ATTR_CONTAINER, 2, -1, nullptr},
    VendorRow {"empty_profile", QString(), PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0, -1, nullptr},
    VendorRow {"unknown_role", kDefault, 9, PROFILE_ATTR_CONTAINER, 0, -1, nullptr},
    // A role name inside an earlier component's value is not a component.
    VendorRow {"role_inside_value_is_not_a_component", "mux<type:MP4;note:dmx<type:MPEG2>_EL",
               PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0, -1, nullptr},
    VendorRow {"role_after_value_with_role_name", "mux<type:dmx>_QV__dmx<type:MP4>_EL",
               PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 1, PROFILE_VENDOR_EL,
               "{9A79C4D0-84CC-46F3-824C-BC5793D5596C}"}),
    [](const ::testing::TestParamInfo<VendorRow>& info) { return std::string(info.param.name); });

// Works on the map alone, so the parser needs no profile. The type is looked up in a different
// table for each kind, which is why Mp4 is 1 as a container and -1 as a codec. Case does not
// matter for these values, unlike the vendor codes.
TEST(Profile, AttributeCodesByKind)
{
    ProfileParser parser;
    QMap<QString, QString> attributes;
    attributes.insert("type", "Mp4");
    attributes.insert("resolution", "HD");
    attributes.insert("ver", "v1");
    EXPECT_EQ(parser.GetAttributeCode(attributes, PROFILE_ATTR_CODEC), -1);
    EXPECT_EQ(parser.GetAttributeCode(attributes, PROFILE_ATTR_CONTAINER), 1);
    EXPECT_EQ(parser.GetAttributeCode(attributes, PROFILE_ATTR_RESOLUTION), 2);
    EXPECT_EQ(parser.GetAttributeCode(attributes, PROFILE_ATTR_VERSION), 1);
    EXPECT_EQ(parser.GetAttributeCode(attributes, 4), -1);
    EXPECT_EQ(parser.GetAttributeCode({}, PROFILE_ATTR_CONTAINER), -1);
}

TEST(Profile, ComponentTextAndAttributesFromThePosition)
{
    ProfileParser parser("enc<type:AVC;resolution:cif;junk>_EL__mux<type:MP4>_QV");
    // The result is the position just after the role name. The enc component with its vendor takes
    // 36 characters and the separator 2, so mux starts at 38 and its opening bracket is at 41.
    EXPECT_EQ(parser.FindRole(PROFILE_ROLE_MUX), 41);
    EXPECT_EQ(parser.FindRole(PROFILE_ROLE_IXW), -1);
    // This call also moves the position to the enc component, and the two calls below read from
    // there. Without it they would not be tied to that component.
    EXPECT_EQ(parser.GetAttribute(PROFILE_ROLE_ENC, PROFILE_ATTR_RESOLUTION), 1);
    EXPECT_EQ(parser.GetComponentText(), QString("<type:AVC;resolution:cif;junk>"));
    const QMap<QString, QString> attributes = parser.ParseAttributes();
    // The part without a colon, junk, is left out of the map, though it stays in the component
    // text.
    EXPECT_EQ(attributes.size(), 2);
    EXPECT_EQ(attributes.value("type"), QString("AVC"));
}

// The codes are 0 for sd, 1 for cif and 2 for hd. A missing or unknown resolution falls back to 2,
// while 3 means that there is no AVC decoder at all. The second case has to pass over an MPEG2
// decoder to reach the AVC one.
TEST(Profile, AvcResolution)
{
    EXPECT_EQ(ProfileParser(kDefault).GetAvcResolution(), 2);
    EXPECT_EQ(ProfileParser("dec<type:MPEG2>_EL__dec<type:AVC;resolution:sd>_EL").GetAvcResolution(), 0);
    EXPECT_EQ(ProfileParser("dec<type:AVC;resolution:uhd>_EL").GetAvcResolution(), 2);
    EXPECT_EQ(ProfileParser("dec<type:MPEG2>_EL").GetAvcResolution(), 3);
}

// The key is the component text up to its closing bracket, and the vendor after the underscore is
// what gets replaced. Type AVI in the key keeps the other dmx component as it was.
TEST(Profile, SetComponentVendorSwitchesOneComponent)
{
    ProfileParser parser("dmx<type:MPEG2>_EL__dmx<type:AVI>_QV__mux<type:MP4>_QV");
    EXPECT_EQ(parser.SetComponentVendor("dmx<type:AVI>", "MS"),
              QString("dmx<type:MPEG2>_EL__dmx<type:AVI>_MS__mux<type:MP4>_QV"));
    // The lookup uses the parser's stored profile, so this proves that the change was kept and not
    // just returned.
    EXPECT_EQ(parser.GetFilterVendor(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 3), PROFILE_VENDOR_MS);
    // The last component: nothing follows the new vendor.
    ProfileParser last("dmx<type:MPEG2>_EL__dmx<type:AVI>_QV");
    EXPECT_EQ(last.SetComponentVendor("dmx<type:AVI>", "MS"), QString("dmx<type:MPEG2>_EL__dmx<type:AVI>_MS"));
    // Missing or empty key, empty profile: unchanged.
    EXPECT_EQ(last.SetComponentVendor("dmx<type:FLV>", "QV"), QString("dmx<type:MPEG2>_EL__dmx<type:AVI>_MS"));
    // An empty search text matches at position 0 in a QString, so it has to be handled apart or
    // the first component would be damaged.
    EXPECT_EQ(last.SetComponentVendor(QString(), "QV"), QString("dmx<type:MPEG2>_EL__dmx<type:AVI>_MS"));
    EXPECT_EQ(ProfileParser().SetComponentVendor("dmx<type:AVI>", "MS"), QString());
}

TEST(Profile, FilterNames)
{
    ProfileParser parser(kDefault);
    EXPECT_EQ(parser.GetFilterName(Id("{136DCBF5-3874-4B70-AE3E-15997D6334F7}")), QString("Elecard MPEG Demultiplexer"));
    EXPECT_EQ(parser.GetFilterName(Id("{CFD28198-115C-4606-BD64-27A7E0051D2A}")),
              QString("MainConcept MPEG-2 Video Encoder"));
    EXPECT_EQ(parser.GetFilterName(Id("{3628B659-0014-4833-B8D7-E8EBB863C91B}")), QString("Quorvelan FLV Multiplexer"));
    // This class id does resolve in the vendor table above but has no name, so callers have to
    // cope with an empty name for a filter that exists.
    EXPECT_TRUE(parser.GetFilterName(Id("{C589E763-6942-43AA-8C5B-C501492AF638}")).isEmpty());
    EXPECT_TRUE(parser.GetFilterName(GUID_NULL).isEmpty());
}

// Each thread asks the shared parser about its own profile; without the lock one thread's
// profile or position leaks into another's answer.
TEST(Profile, SharedParserAnswersEachThreadForItsOwnProfile)
{
    // The two profiles give different answers to both questions, EL and MS here against QV and QV
    // below, and hold their components in a different order. A mixed-up profile or position
    // therefore shows as a wrong answer.
    const QString elecard = "dmx<type:MPEG2>_EL__dmx<type:MP4>_EL__dmx<type:AVI>_MS";
    const QString own = "mux<type:FLV>_QV__dmx<type:MPEG2>_MC__dmx<type:MP4>_QV__dmx<type:AVI>_QV";
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds since the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            const bool first = (t % 2) == 0;
            for (int i = 0; i < 2000; ++i) {
                // The object GetProfileParser returns is a temporary that lives to the end of the
                // statement, so it covers the lookup as well. Taking the parser anew for the
                // second question lets other threads come in between.
                const int32_t mp4 = GetProfileParser(first ? elecard : own)
                    ->GetFilterVendor(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 1);
                const GUID avi = GetProfileParser(first ? elecard : own)
                    ->GetFilterCLSID(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 3);
                if (mp4 != (first ? PROFILE_VENDOR_EL : PROFILE_VENDOR_QV))
                    ++wrong;
                if (!(avi == Id(first ? "{1B544C20-FD0B-11CE-8C63-00AA0044B51E}"
                                      : "{C589E763-6942-43AA-8C5B-C501492AF638}")))
                    ++wrong;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Checked after the join, when no thread can still add to the count.
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Profile, SharedParserCanBeTakenAgainOnTheSameThread)
{
    // outer stays alive during the second call below, so a lock that one thread cannot take twice
    // would hang here.
    auto outer = GetProfileParser(kDefault);
    EXPECT_EQ(outer->GetFilterVendor(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0), PROFILE_VENDOR_EL);
    EXPECT_EQ(GetProfileParser("dmx<type:MPEG2>_MC")->GetFilterVendor(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0),
              PROFILE_VENDOR_MC);
}
