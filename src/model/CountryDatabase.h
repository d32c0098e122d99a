#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/CountryData.h"
#include "model/MmdbCountries.h"

class CProxyRecord;
class IUserInterface;

// Fetches a web page as text; empty on any failure.  The window and the
// command line pass the download subsystem's SettingsTextFetcher; the model
// itself never reaches the network.
using TextFetcher = std::function<std::string(const std::string& url, int timeoutSeconds)>;

// The own address an IP-echo service's reply gives: the whole reply when it
// holds a ".", else nothing.
std::string OwnAddressFromEchoReply(std::string_view reply);

// The country database: the newest usable MMDB of the files (mapped), else
// the legacy "ip2country.dat" (GeoIP country edition, loaded whole into
// memory).  Opening it also refreshes the user's own public address from the
// IP-echo service, which the judge analysis compares with.
// The handle is used by one thread at a time: lists change only while the
// busy state allows it.
// Told when the country data cannot be used for a lookup.
inline constexpr char kCountryDataCorruptText[] = "Your ip2country.dat is corrupted. VNT cannot detect the country of proxies.";

class CCountryDatabase {
public:
    // An empty ipEchoUrl or fetch leaves the own address empty.
    CCountryDatabase(CountryDataFiles files, std::string ipEchoUrl, TextFetcher fetch);
    ~CCountryDatabase();
    CCountryDatabase(const CCountryDatabase&) = delete;
    CCountryDatabase& operator=(const CCountryDatabase&) = delete;

    // Whether an open asks the IP-echo service for the own address.
    enum class OwnAddress { kRefresh, kKeep };

    // 0 when usable, -3 when not.  Replaces the handle; a database that
    // names a country for 127.0.0.1 is reported unusable but stays open.
    int Open(OwnAddress own = OwnAddress::kRefresh);
    void Close();
    bool HasHandle() const { return handle_ != nullptr || mmdb_.IsOpen(); }
    // What the last Open chose.
    const CountryDataInfo& InUse() const { return inUse_; }
    const CountryDataFiles& Files() const { return files_; }

    // Opens the database, sets `country` of every record from its address
    // and closes it again.  Records keep their value when there is no handle.
    void LookUpList(const std::vector<CProxyRecord*>& records, IUserInterface& ui,
                    OwnAddress own = OwnAddress::kRefresh);
    // With the database open: the country of each record's address in the
    // records' order, as LookUpList sets it, without touching the records
    // (they are only read); empty when nothing is open.
    std::vector<int> CountriesOf(const std::vector<CProxyRecord*>& records);

    // Where each open hands the public address the IP-echo service reported
    // ("" when it reported none).  The own address has one owner, the judge
    // state of the test run, which the judge analysis reads; the database
    // keeps no copy.
    void SetOwnAddressSink(std::function<void(std::string)> sink) { ownAddressSink_ = std::move(sink); }
    void SetIpEchoUrl(std::string url);

private:
    void RefreshOwnAddress();

    CountryDataFiles files_;
    CountryDataInfo inUse_;
    CMmdbCountries mmdb_;
    std::string ipEchoUrl_;
    TextFetcher fetch_;
    void* handle_ = nullptr;  // GeoIP*
    std::function<void(std::string)> ownAddressSink_;
};
