// The C++ face (include/zarv_station.hpp) answers the shared table of calls
// as the C face does: the same entities, zones and places, a call that is
// none a bad_input, and a missing index a runtime_error naming it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "zarv_station.hpp"

namespace zs = zarv::station;

namespace {

// Reads the shared table. Blank lines and lines starting with '#' are skipped. Every other line is
// split at each '|' with its empty fields kept, so "A||B|" gives "A", "", "B", "". A file that
// cannot be opened gives no rows.
std::vector<std::vector<std::string>> table() {
    std::ifstream in(ZARV_TEST_DATA "/station_calls.txt");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
            fields.push_back(line.substr(start, bar - start));
        }
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// Formats as printf's "%.2f" does, so 52.5208 gives "52.52". The 32-byte buffer holds any
// coordinate.
std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

TEST(CxxFace, EveryCallOfTheTableAnswersAsTheTableSays) {
    const zs::library dll(ZARV_LIBRARY_PATH);
    zs::countries index(ZARV_SOURCE_DATA "/countries.idx", zs::mode::snapshot, &dll);
    const auto rows = table();
    // At least 25 rows are required, so a table that fails to open or is cut short fails the test
    // instead of passing over zero rows.
    ASSERT_GE(rows.size(), 25u);
    for (const auto &row : rows) {
        std::string got;
        try {
            const zs::resolution r = index.resolve(row[0]);
            // r.what is used as an index into this list, so its values 0 to 3 must keep this
            // order.
            static const char *const kinds[] = {"found", "no country", "maritime mobile",
                                                "aeronautical mobile"};
            got = kinds[r.what];
            // When r tests true, the country's fields are joined in the table's column order:
            // kind, name, primary prefix, DXCC, CQ zone, ITU zone, continent, latitude and
            // longitude.
            if (r) {
                const zs::entity &c = *r.country;
                got += "|" + c.name + "|" + c.primary + "|" + std::to_string(c.dxcc) + "|" +
                       std::to_string(r.cq_zone) + "|" + std::to_string(r.itu_zone) + "|" +
                       c.continent + "|" + two_decimals(c.where.latitude) + "|" +
                       two_decimals(c.where.longitude);
            } else {
                // Every answer without a country writes the same empty name and prefix, zero
                // numbers and 0.00 coordinates, so the table spells such rows one way.
                got += "|||0|0|0||0.00|0.00";
            }
        } catch (const zs::bad_input &) {
            // A call the face refuses becomes the kind "not a call sign" with the same empty
            // fields, not a failure of the test.
            got = "not a call sign|||0|0|0||0.00|0.00";
        }
        // Fields after the call are joined back with '|', so the expected text has the same shape
        // as got.
        std::string expected = row[1];
        for (std::size_t i = 2; i < row.size(); ++i) {
            expected += "|" + row[i];
        }
        EXPECT_EQ(got, expected) << "'" << row[0] << "'";
    }
}

TEST(CxxFace, AnIndexThatIsNotThereIsARuntimeErrorNamingIt) {
    const zs::library dll(ZARV_LIBRARY_PATH);
    // The index path does not exist, yet construction is outside the try, so it must not throw;
    // the error is expected from the first resolve.
    zs::countries missing("/nonexistent/countries.idx", zs::mode::live, &dll);
    try {
        missing.resolve("DL1ABC");
        FAIL() << "no error";
    } catch (const zs::bad_input &) {
        FAIL() << "a missing index is no bad input";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/countries.idx"), std::string::npos);
    }
    EXPECT_THROW(zs::library("/nonexistent/libzarv_dll.so.1"), std::runtime_error);
    // A 91 in a point's first coordinate is refused as bad_input, not as a runtime_error.
    EXPECT_THROW(zs::beam_paths({91, 0}, {0, 0}), zs::bad_input);
}

// A log's status through the C++ face: the answers of the shared table's
// first lines, rows and summary, and its errors as exceptions.
TEST(CxxFace, ALogsStatusAsTheSharedTableSays) {
    const zs::library dll(ZARV_LIBRARY_PATH);
    // cty is declared before log, so it outlives the log that points to it through options.index.
    zs::countries cty(ZARV_SOURCE_DATA "/countries.idx", zs::mode::snapshot, &dll);
    zs::log_options options;
    options.index = &cty;
    zs::log_table log(ZARV_TEST_DATA "/log-status.adi", options);
    // DL1ABC on 40M CW is a new slot yet a dupe, for DXCC 230 named in capitals; band_name turns
    // the band index back into "40M".
    const std::optional<zs::log_answer> a = log.status("DL1ABC", "40M", "CW");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, zs::log_status::new_slot);
    EXPECT_TRUE(a->dupe);
    EXPECT_EQ(a->dxcc, 230);
    EXPECT_EQ(a->entity, "FEDERAL REPUBLIC OF GERMANY");
    EXPECT_EQ(zs::log_table::band_name(a->band), "40M");
    EXPECT_EQ(a->mode, ZARV_LOG_CW);
    EXPECT_EQ(log.status("81", "80M", "CW")->status, zs::log_status::confirmed);
    EXPECT_TRUE(log.status("81")->deleted);
    // A maritime mobile call places no entity, so the answer is empty rather than an error.
    EXPECT_FALSE(log.status("DL1ABC/MM", "20M", "SSB"));
    zs::log_summary s{};
    EXPECT_EQ(log.rows(&s).size(), 16u);
    EXPECT_EQ(s.qsos, 10);
    EXPECT_EQ(log.summary().records, 14);
    // "11m" is no band and "DL-1" no call sign; here both are bad_input, where the C face returns
    // ZARV_NOT_A_CALL for the second.
    EXPECT_THROW(log.status("DL1ABC", "11m"), zs::bad_input);
    EXPECT_THROW(log.status("DL-1"), zs::bad_input);
    EXPECT_THROW(zs::log_table("/nonexistent/log.adi"), zs::bad_input);
    // With both lotw and card off, the options are refused at construction.
    options.lotw = options.card = false;
    EXPECT_THROW(zs::log_table(ZARV_TEST_DATA "/log-status.adi", options), zs::bad_input);
}

// A spot through the C++ face: a line that is none gives nothing, a DX call
// that is no call sign is still a spot, a bad filter a bad_input.
TEST(CxxFace, ASpotAsDataAndSpotsFiltered) {
    const zs::library dll(ZARV_LIBRARY_PATH);
    zs::countries cty(ZARV_SOURCE_DATA "/countries.idx", zs::mode::snapshot, &dll);
    const zs::position station{52.5208, 13.375};
    const std::optional<zs::spot> s =
        zs::parse_spot(cty, "DX de W3LPL:  14074.0  DL1ABC  -10 dB  1234Z", &station);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, ZARV_FOUND);
    EXPECT_EQ(std::string(s->band) + " " + s->mode + " " + s->spotter_continent, "20m FT8 NA");
    EXPECT_EQ(s->has_paths, 1);
    // "TEST" is no call sign, yet the line is still a spot, with status ZARV_NOT_A_CALL.
    const std::optional<zs::spot> test = zs::parse_spot(cty, "DX de W3LPL: 7025 TEST cq 1234Z");
    ASSERT_TRUE(test);
    EXPECT_EQ(test->status, ZARV_NOT_A_CALL);
    EXPECT_FALSE(zs::parse_spot(cty, "DX de W3LPL: 7025 DL1ABC no time"));
    zs::spot_filter filter;
    filter.bands = "11m";
    // An unknown band in the filter makes the whole run bad_input; any output would go to
    // /dev/null.
    EXPECT_THROW(zs::answer_spots(cty, nullptr, ZARV_TEST_DATA "/cluster.txt", "/dev/null", "", 0,
                                  filter),
                 zs::bad_input);
}

}  // namespace
