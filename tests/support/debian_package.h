// Real public layers that Debian ships, taken from their packages without
// installing them: apt-get download, then dpkg-deb -x, once per build tree.
#pragma once

#include <string>

namespace kestran {

// The file `inside` the package (a path relative to its root), the package
// fetched once into `folder`/PACKAGE; "" with `why_not` set when that cannot
// be done here (no Debian mirror or apt lists).
std::string debian_file(const std::string& folder, const std::string& package, const std::string& inside,
                        std::string& why_not);

// The Natural Earth low-resolution country outlines (public domain) as
// python3-geopandas ships them.
std::string natural_earth_countries(const std::string& folder, std::string& why_not);

// The North Carolina counties of 1974 (public domain, from the US Census) as
// r-cran-sf ships them.
std::string north_carolina_counties(const std::string& folder, std::string& why_not);

// The 470 census sectors of Olinda, Brazil (of 2010, degrees), as r-cran-sf
// ships them.
std::string olinda_sectors(const std::string& folder, std::string& why_not);

// The five New York boroughs (76,000 nodes, in US feet) as python3-geopandas
// ships them, read inside their zip file through GDAL's /vsizip/.
std::string new_york_boroughs(const std::string& folder, std::string& why_not);

// A layer of r-cran-spdata's shapes folder by its file name: the Boston
// census tracts of 1970 ("boston_tracts.shp", NAD27 degrees), the census
// tracts of eight New York counties ("NY8_utm18.shp", UTM zone 18 metres).
std::string spdata_layer(const std::string& folder, const std::string& file, std::string& why_not);

}  // namespace kestran
