#include "programme/text_table.h"

#include "text/cp1250.h"

namespace show {

// The runs of spaces at the ends become blank stretches of the scroll.
constexpr std::array<text_entry, 4> text_table{{
    {cp1250<"          A Fényesligeti Kökényesi Vid Gimnázium 12.B osztálya  -  2022-2026  -  "
            "osztályfőnök: Tarcsafalvi Emőke          ">.data(),
     0, 99},
    {cp1250<"        Tanáraink: Tarcsafalvi Emőke (magyar), Kölesdi Ambrus (matematika), "
            "Sárosi-Pap Etelka (történelem), Gombai Lőrinc (fizika), Várhegyi Zenóbia (angol), "
            "Dercsényi Bódog (kémia), Zsadányi Szeréna (biológia), Hegyesdi Kelemen (informatika), "
            "Mákosi Irén (német), Borsai Ottmár (testnevelés), Udvardi Hajnalka (ének), "
            "Cserteg Ödön (rajz), Fülöp-Keszi Rozália (földrajz)        ">.data(),
     100, 199},
    {cp1250<"      Akik még tanítottak minket: Ercsei-Tóth Pálma (latin), Kisbágyoni Vendel (filozófia), "
            "Rétközi Aranka (francia), Galambosi Szilárd (etika), Vámfalvi Mirtill (tánc), "
            "Bozsoki Ernő (robotika), Kéthelyi Borbála (könyvtár), Tompos Ágoston (csillagászat szakkör), "
            "Jenei-Moór Kornélia (dráma), Szabadkai Iván (sakk)        ">.data(),
     200, 299},
    {cp1250<"          A fényfalat a 12.B osztály építette 2026 tavaszán, emlékül a folyosónak. "
            "Ötlet és tervezés: Hajdu Bendegúz és Szalai Noémi. Forrasztás és szerelés: Kozma Bulcsú, "
            "Mohácsi Ajtony és Ördög Petra. A programot írta: Sárközi Benedek és Vörös Kende. "
            "A portrékat rajzolta: Nyári Csenge és Rigó Anikó. Köszönjük Tarcsafalvi Emőke tanárnőnek "
            "a türelmét, Bozsoki Ernő tanár úrnak a pákát és a tanácsokat, Pusztaszeri Gedeon gondnok "
            "úrnak a létrát. A LED-eket a Csillámpor Diódaház Kft. adta. "
            "Fotók és kapcsolási rajzok: www.fenyesliget.example          ">.data(),
     300, 339},
}};

namespace {

// The ranges lie in ascending order and cover every draw exactly once.
consteval bool ranges_cover_the_draws() {
    std::uint32_t next = 0;
    for (const text_entry& e : text_table) {
        if (e.low != next || e.high < e.low) return false;
        next = e.high + 1;
    }
    return next == text_table_range;
}
static_assert(ranges_cover_the_draws());

} // namespace

std::size_t text_table_entry(std::uint32_t draw) {
    for (std::size_t i = 0; i < text_table.size(); ++i)
        if (text_table[i].low <= draw && draw <= text_table[i].high) return i;
    // Unreachable for draws below 340; the heading is the harmless answer.
    return 0;
}

} // namespace show
