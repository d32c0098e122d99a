#pragma once

// The worked example of the export file: title on, levels 1 and 2 with
// speeds, a test with Timeout 5 and MaxThread 20 against the tests' judge,
// and the three proxies 1.2.3.4:8080 (Elite, 812 ms), 5.6.7.8:3128
// (Anonymous, 2345 ms) and 9.9.9.9:80 (Elite, 1500 ms).
inline constexpr char kExportExampleTime[] = "2026-01-02 03:04:05";
inline constexpr char kExportExampleJudge[] = "http://127.0.0.9:9/azenv.php";
inline constexpr char kExportExample[] =
    "Checked by Vantor\r\n"
    "2026-01-02 03:04:05\r\n"
    "Proxyjudge: http://127.0.0.9:9/azenv.php\r\n"
    "Timeout: 5S, Threads: 20\r\n"
    "\r\n"
    "[High Anonymous / Level1 Proxies (2)]\r\n"
    "1.2.3.4:8080#0.8S\r\n"
    "9.9.9.9:80#1.5S\r\n"
    "\r\n"
    "[Anonymous / Level2 Proxies (1)]\r\n"
    "5.6.7.8:3128#2.3S\r\n"
    "\r\n";
