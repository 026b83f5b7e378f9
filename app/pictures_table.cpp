/*
 * Holds the game's pictures as a constexpr table of PictureInfo rows and gives the whole array to
 * the window kit through install. Each row carries a name, a width, a height and a flag. The three
 * pointer rows add two more values, which the other rows leave to PictureInfo's defaults.
 */
#include "app/pictures_table.h"

#include "kit/pictures.h"

namespace {

constexpr PictureInfo pictures[] = {
    {"field_photo", 800, 600, false},
    {"chalkboard", 324, 243, false},
    {"carrot_tops", 100, 100, true},
    {"carrot_hero", 100, 100, true},
    {"carrot_small_a", 53, 93, true},
    {"carrot_small_b", 53, 93, true},
    {"rabbit_standing", 77, 142, true},
    {"rabbit_looking_back", 83, 143, true},
    {"bunny_flower", 65, 116, true},
    {"rabbit_hop_left", 93, 72, true},
    {"rabbit_hop_right", 93, 72, true},
    {"rabbit_hop_large", 98, 98, true},
    {"bird_left", 62, 55, true},
    {"bird_right", 62, 55, true},
    {"bird_on_post", 70, 90, true},
    {"truck", 138, 75, true},
    {"title_art", 445, 59, true},
    {"subtitle_art", 413, 31, true},
    {"credit_art", 327, 35, true},
    {"pointer_hand", 32, 32, true, 12, 1},
    {"pointer_trowel", 32, 32, true, 3, 3},
    {"pointer_pen", 32, 32, true, 4, 28},
};

}  // namespace

void GamePictures::install() { Pictures::install(pictures); }
