#include "effects/roster.h"

#include "text/cp1250.h"

namespace show {

// Class 12.B. The display name is what the name presentation spells letter by letter;
// the nickname names the portrait animation in the archive.
constinit const std::array<roster_entry, roster_size> roster{{
    // full_name                              display_name                            anim_name
    {cp1250<"Ács Boglárka Ilka">.data(),      cp1250<" ÁCS BOGLÁRKA ">.data(),       "Bogi"},
    {cp1250<"Baranyi Vazul">.data(),          cp1250<" BARANYI VAZUL ">.data(),      "Vaz"},
    {cp1250<"Bodó Kamilla Réka">.data(),      cp1250<" BODÓ KAMILLA ">.data(),       "Kami"},
    {cp1250<"Csonka Ernő Bálint">.data(),     cp1250<" CSONKA ERNŐ ">.data(),        "Csoni"},
    {cp1250<"Dobos Izolda">.data(),           cp1250<" DOBOS IZOLDA ">.data(),       "Izi"},
    {cp1250<"Egri Tihamér Ákos">.data(),      cp1250<" EGRI TIHAMÉR ">.data(),       "Tiha"},
    {cp1250<"Fábián Lenke Kata">.data(),      cp1250<" FÁBIÁN LENKE ">.data(),       "Lenke"},
    {cp1250<"Gulyás Lehel Kornél">.data(),    cp1250<" GULYÁS LEHEL ">.data(),       "Lele"},
    {cp1250<"Gyenes Kincső Ivett">.data(),    cp1250<" GYENES KINCSŐ ">.data(),      "Kincs"},
    {cp1250<"Hajdu Bendegúz">.data(),         cp1250<" HAJDU BENDEGÚZ ">.data(),     "Guzi"},
    {cp1250<"Illés Enikő Bora">.data(),       cp1250<" ILLÉS ENIKŐ ">.data(),        "Eni"},
    {cp1250<"Jakab Ábris">.data(),            cp1250<" JAKAB ÁBRIS ">.data(),        "Abi"},
    {cp1250<"Kardos Hanga Liza">.data(),      cp1250<" KARDOS HANGA ">.data(),       "Hanga"},
    {cp1250<"Kozma Bulcsú Ede">.data(),       cp1250<" KOZMA BULCSÚ ">.data(),       "Bucu"},
    {cp1250<"Lengyel Tünde Hajna">.data(),    cp1250<" LENGYEL TÜNDE ">.data(),      "Tuni"},
    {cp1250<"Mohácsi Ajtony">.data(),         cp1250<" MOHÁCSI AJTONY ">.data(),     "Ajti"},
    {cp1250<"Nyári Csenge Emma">.data(),      cp1250<" NYÁRI CSENGE ">.data(),       "Csenge"},
    {cp1250<"Ormos Vilmos Dénes">.data(),     cp1250<" ORMOS VILMOS ">.data(),       "Vili"},
    {cp1250<"Ördög Petra">.data(),            cp1250<" ÖRDÖG PETRA ">.data(),        "Pepi"},
    {cp1250<"Pásztor Gedeon">.data(),         cp1250<" PÁSZTOR GEDEON ">.data(),     "Gedi"},
    {cp1250<"Rigó Anikó Villő">.data(),       cp1250<" RIGÓ ANIKÓ ">.data(),         "Niko"},
    {cp1250<"Sárközi Benedek">.data(),        cp1250<" SÁRKÖZI BENEDEK ">.data(),    "Beni"},
    {cp1250<"Szalai Noémi Jázmin">.data(),    cp1250<" SZALAI NOÉMI ">.data(),       "Nomi"},
    {cp1250<"Tóth Kolos Előd">.data(),        cp1250<" TÓTH KOLOS ">.data(),         "Kolo"},
    {cp1250<"Ungvári Rozália">.data(),        cp1250<" UNGVÁRI ROZÁLIA ">.data(),    "Rozi"},
    {cp1250<"Vörös Kende">.data(),            cp1250<" VÖRÖS KENDE ">.data(),        "Kende"},
    {cp1250<"Zsigmond Flóra">.data(),         cp1250<" ZSIGMOND FLÓRA ">.data(),     "Flo"},
}};

} // namespace show
