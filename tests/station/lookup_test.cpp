// zarv_station's look-up objects against rebuilds of their index: between two
// look-ups of one object, and at every key read of one look-up. A rebuild
// changes every key's value and moves every key, so an answer that mixed two
// versions would show another key's value or none.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "station/index_versions.h"
#include "temp_files.h"
#include "zarv_station.hpp"

namespace zs = zarv::station;

namespace {


using hook_setter = void (*)(int, void (*)(void *), void *);

class LookupObject : public ::testing::Test {
protected:
    LookupObject() : dll_(ZARV_FORWARDING_LIBRARY) {
        void *forwarding = dlopen(ZARV_FORWARDING_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        *reinterpret_cast<void **>(&before_key_read_) = dlsym(forwarding, "zarv_before_key_read");
        dlclose(forwarding);
        versions_[0] = folder_.write("a.csv", index_version('A', 2000));
        versions_[1] = folder_.write("b.csv", index_version('B', 2000));
        build('A');
    }
    ~LookupObject() override { before_key_read_(-1, nullptr, nullptr); }

    void build(char mark) { zs::build_index(versions_[mark == 'B'], name()); }
    std::string name() const { return folder_.path() + "/calls"; }
    std::string index() const { return name() + ".idx"; }

    // Rebuilds the index as version B just before the nth key read from now.
    void rebuild_before_read(int n) {
        rebuilt_ = false;
        before_key_read_(
            n,
            [](void *self) {
                auto *test = static_cast<LookupObject *>(self);
                test->build('B');
                test->rebuilt_ = true;
            },
            this);
    }
    // Whether the rebuild ran; the hook is let go of.
    bool rebuilt() {
        before_key_read_(-1, nullptr, nullptr);
        return rebuilt_;
    }

    temp_folder folder_;
    std::string versions_[2];
    zs::library dll_;
    hook_setter before_key_read_ = nullptr;
    bool rebuilt_ = false;
};

TEST_F(LookupObject, LiveSeesARebuildThatFinishedBeforeTheLookUp) {
    zs::index index(this->index(), zs::mode::live, &dll_);
    EXPECT_EQ(index.lookup("K01000"), "A01000");
    EXPECT_GT(index.key_reads(), 0);
    EXPECT_EQ(index.lookup("K01000"), "A01000");
    EXPECT_EQ(index.key_reads(), 0);  // kept
    build('B');
    EXPECT_EQ(index.lookup("K01000"), "B01000");
    EXPECT_EQ(index.lookup("A00007"), "W");
    EXPECT_FALSE(index.replaced());
}

TEST_F(LookupObject, SnapshotAnswersFromTheVersionItBeganWith) {
    zs::index index(this->index(), zs::mode::snapshot, &dll_);
    EXPECT_EQ(index.lookup("K01000"), "A01000");
    build('B');
    EXPECT_TRUE(index.replaced());
    EXPECT_EQ(index.lookup("K01000"), "A01000");
    // Keys never read before come from the first version too.
    EXPECT_EQ(index.lookup("K01999"), "A01999");
    EXPECT_EQ(index.lookup("A00007"), std::nullopt);
    build('A');
    build('B');  // the first version's data file is gone from the folder now
    EXPECT_EQ(index.lookup("K00001"), "A00001");
}

TEST_F(LookupObject, ARebuildAtAnyKeyReadOfALookUpNeverMixesVersions) {
    int points = 0;
    for (int n = 1;; ++n) {
        build('A');
        zs::index live(index(), zs::mode::live, &dll_);
        rebuild_before_read(n);
        const auto value = live.lookup("K01234");
        if (!rebuilt()) {
            break;  // the look-up read fewer keys than n
        }
        ++points;
        EXPECT_TRUE(value == "A01234" || value == "B01234") << n << ": " << value.value_or("none");
        EXPECT_EQ(live.lookup("K01235"), "B01235") << n;
    }
    EXPECT_GE(points, 10);  // a search of 2000 keys reads 11
}

TEST_F(LookupObject, ASnapshotKeepsItsVersionWhenTheIndexIsRebuiltDuringALookUp) {
    int points = 0;
    for (int n = 1;; ++n) {
        build('A');
        zs::index snapshot(index(), zs::mode::snapshot, &dll_);
        EXPECT_EQ(snapshot.lookup("K00000"), "A00000");
        rebuild_before_read(n);
        EXPECT_EQ(snapshot.lookup("K01234"), "A01234") << n;
        if (!rebuilt()) {
            break;
        }
        ++points;
        EXPECT_EQ(snapshot.lookup("K01500"), "A01500") << n;
        EXPECT_TRUE(snapshot.replaced()) << n;
    }
    EXPECT_GE(points, 5);
}

TEST_F(LookupObject, CountriesAnswerFromOneVersionInEitherMode) {
    const auto country_file = [&](const char *name) {
        return folder_.write("cty.dat", std::string(name) +
                                            ":  14:  28:  EU:  50.00:  -10.00:  -1.0:  ZZ:\n"
                                            "    ZZ,=ZZ1ABCDEF;\n");
    };
    const std::string countries = folder_.path() + "/countries";
    zs::build_countries(country_file("Alpha"), "", countries);
    zs::countries live(countries + ".idx", zs::mode::live, &dll_);
    zs::countries snapshot(countries + ".idx", zs::mode::snapshot, &dll_);
    EXPECT_EQ(live.resolve("ZZ1ABCDEF").country->name, "Alpha");
    EXPECT_EQ(snapshot.resolve("ZZ1ABCDEF").country->name, "Alpha");
    zs::build_countries(country_file("Beta"), "", countries);
    EXPECT_EQ(live.resolve("ZZ1ABCDEF").country->name, "Beta");
    EXPECT_EQ(live.resolve("ZZ9").country->name, "Beta");
    EXPECT_EQ(snapshot.resolve("ZZ1ABCDEF").country->name, "Alpha");
    EXPECT_EQ(snapshot.resolve("ZZ9").country->name, "Alpha");
    EXPECT_TRUE(snapshot.replaced());
}

TEST_F(LookupObject, ThreadsShareOneObjectAndEachGetsItsOwnAnswers) {
    for (const zs::mode how : {zs::mode::live, zs::mode::snapshot}) {
        zs::index shared(index(), how, &dll_);
        std::vector<std::thread> threads;
        std::vector<int> wrong(4, 0);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                char key[16], value[16];
                for (int i = t; i < 2000; i += 4) {
                    std::snprintf(key, sizeof key, "K%05d", i);
                    std::snprintf(value, sizeof value, "A%05d", i);
                    wrong[t] += shared.lookup(key) != value;
                }
            });
        }
        for (std::thread &t : threads) {
            t.join();
        }
        EXPECT_EQ(wrong, std::vector<int>(4, 0));
    }
}

TEST_F(LookupObject, AnIndexThatIsNotThereOrNotOneSaysSo) {
    zs::index missing(folder_.path() + "/none.idx", zs::mode::live, &dll_);
    EXPECT_THROW(missing.lookup("K1"), std::runtime_error);
    zs::index folder(folder_.path(), zs::mode::live, &dll_);
    EXPECT_THROW(folder.lookup("K1"), std::runtime_error);
    zs::index live(index(), zs::mode::live, &dll_);
    EXPECT_EQ(live.lookup(std::string("K01000\0X", 8)), std::nullopt);  // a NUL is in no key
    EXPECT_EQ(live.lookup("K010001"), std::nullopt);
    EXPECT_EQ(live.lookup(""), std::nullopt);
}

// A search starts where the searches of texts of the same first two bytes
// went before (the version keeps it): keys that share their first two bytes
// with many others, with none, bytes above 0x7F, texts before every key and
// after every key, each looked up twice in every order.
TEST_F(LookupObject, EveryLookUpAnswersAsItsFirstDid) {
    const std::vector<std::string> keys = {
        "0",     "9Z",     "A",  "AA1", "AB", "AB1",  "AB12",     "AB2",  "ABC",
        "ABCD",  "ABZZZZ", "AC", "B",   "K",  "K1",   "K1A",      "K1AA", "K1AB",
        "K1ABC", "K1ABD",  "K2", "N",   "Z",  "\x7F", "\x80\x80", "\xFF", "\xFFZZ"};
    std::string csv;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        csv += keys[i] + ",V" + std::to_string(i) + "\n";
    }
    zs::build_index(folder_.write("edges.csv", csv), folder_.path() + "/edges");
    const std::vector<std::string> absent = {
        " ",    "/",   "00",  "9",    "9ZZ",    "A0",       "AA",   "AA0",     "AA2",     "AB0",
        "AB11", "AB3", "ABB", "ABCE", "ABZZZY", "ABZZZZZ",  "AD",   "K0",      "K1AAA",   "K1ABE",
        "K3",   "L",   "ZZ",  "\x7E", "\x80",   "\x80\x81", "\xFE", "\xFFZZZ", "\xFF\xFF"};
    for (const zs::mode how : {zs::mode::live, zs::mode::snapshot}) {
        for (const bool backwards : {false, true}) {
            zs::index index(folder_.path() + "/edges.idx", how, &dll_);
            for (int round = 0; round < 2; ++round) {
                for (std::size_t n = 0; n < keys.size() + absent.size(); ++n) {
                    const std::size_t i = backwards ? keys.size() + absent.size() - 1 - n : n;
                    if (i < keys.size()) {
                        EXPECT_EQ(index.lookup(keys[i]), "V" + std::to_string(i)) << keys[i];
                    } else {
                        const std::string &text = absent[i - keys.size()];
                        EXPECT_EQ(index.lookup(text), std::nullopt) << text;
                    }
                }
            }
        }
    }
}

}  // namespace
