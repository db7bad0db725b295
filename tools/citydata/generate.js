// Builds the city table of cirrodyne-server from the city-timezones and zipcodes npm packages.
//
// Output (into the folder given as the only argument):
//   cities.tsv  code, name, region, country, latitude, longitude, population, time zone, ASCII
//               name (only when it differs from the name), one city a line
//   zips.tsv    US zip code and the code of its city, one zip a line
// Country names are spelled as the application's flag table spells them; US regions are the
// two-letter state codes. Codes are digit strings derived from a hash of the city, so that they
// stay the same when the data are regenerated; New York and Moscow keep their historic codes.
'use strict';

const fs = require('fs');
const path = require('path');
const cityMap = require('city-timezones/data/cityMap.json');
const zipcodes = require('zipcodes/lib/codes.js').codes;

const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: generate.js OUTPUT_DIR');
  process.exit(2);
}

// Names of the source data that the flag table spells differently.
const countryNames = {
  'United States of America': 'USA',
  'Vietnam': 'Viet Nam',
  'Georgia': 'Republic of Georgia',
  'Myanmar': 'Burma',
  'Hong Kong S.A.R.': 'Hong Kong',
  'Congo (Kinshasa)': 'Democratic Republic of the Congo',
  'Suriname': 'Surinam',
  'The Bahamas': 'Bahamas',
  'The Gambia': 'Gambia',
  'Trinidad and Tobago': 'Trinidad & Tobago',
  'Fiji': 'Fiji Islands',
  'Palestine': 'Palestine Territory',
  'Curacao': 'Netherlands Antilles',
  'Aland': 'Finland',
};

// The flag table knows the four countries of the United Kingdom, not the kingdom.
function ukCountry(lat, lng) {
  if (lng < -5.5 && lat > 54.0 && lat < 55.4) return 'Northern Ireland';
  if (lat > 55.8 || (lat > 54.98 && lng < -2.0)) return 'Scotland';
  if (lat > 51.3 && lat < 53.45 && lng < -3.0) return 'Wales';
  return 'England';
}

function countryOf(c) {
  if (c.iso2 === 'GB') return ukCountry(c.lat, c.lng);
  return countryNames[c.country] || c.country;
}

function fnv1a(text) {
  let h = 0x811c9dc5;
  for (const b of Buffer.from(text, 'utf8')) {
    h ^= b;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}

const clean = (s) => String(s || '').replace(/[\t\r\n]/g, ' ').trim();
const fixed = (x, n) => Number(x).toFixed(n);

// The two cities every new installation starts with keep exactly the record the application has.
const defaults = [
  {name: 'New York', region: 'NY', country: 'USA', code: '24384', lat: 40.72, lng: -74.0},
  {name: 'Moscow', region: '', country: 'Russia', code: '74456', lat: 55.74, lng: 37.58},
];

const cities = [];
for (const c of cityMap) {
  const name = clean(c.city);
  if (!name) continue;
  const country = countryOf(c);
  const region = c.iso2 === 'US' && c.state_ansi ? c.state_ansi : clean(c.province);
  const ascii = clean(c.city_ascii);
  const city = {
    name, region, country, lat: c.lat, lng: c.lng,
    pop: Math.round(c.pop || 0), zone: clean(c.timezone), ascii: ascii !== name ? ascii : '',
  };
  const d = defaults.find((x) => x.name === name && x.country === country);
  if (d) Object.assign(city, {region: d.region, lat: d.lat, lng: d.lng, code: d.code});
  cities.push(city);
}

// US zip codes: a zip whose place is a city of the table points to that city; the other places
// become small cities of their own, with the time zone of the nearest table city.
const usCities = cities.filter((c) => c.country === 'USA');
const byNameState = new Map(usCities.map((c) => [`${c.name.toLowerCase()}|${c.region}`, c]));
function nearestUs(lat, lng) {
  let best = null;
  let bestD = Infinity;
  for (const c of usCities) {
    const dx = (c.lng - lng) * Math.cos((lat * Math.PI) / 180);
    const d = dx * dx + (c.lat - lat) * (c.lat - lat);
    if (d < bestD) {
      bestD = d;
      best = c;
    }
  }
  return best;
}
const zipCity = new Map();
const places = new Map();
for (const z of Object.values(zipcodes)) {
  if (z.country !== 'US' || !/^\d{5}$/.test(z.zip) || !z.city || !z.state) continue;
  if (typeof z.latitude !== 'number' || typeof z.longitude !== 'number') continue;
  const name = clean(z.city)
    .toLowerCase()
    .replace(/(^|[\s\-'.])([a-z])/g, (m, p, ch) => p + ch.toUpperCase());
  const key = `${name.toLowerCase()}|${z.state}`;
  let city = byNameState.get(key) || places.get(key);
  if (!city) {
    const near = nearestUs(z.latitude, z.longitude);
    city = {
      name, region: z.state, country: 'USA', lat: z.latitude, lng: z.longitude, pop: 0,
      zone: near ? near.zone : '', ascii: '',
    };
    places.set(key, city);
  }
  zipCity.set(z.zip, city);
}
cities.push(...places.values());

// Codes: a hash of the city in a fixed order, moved on at a collision.
const used = new Set(defaults.map((d) => d.code));
const keyOf = (c) => `${c.name}|${c.region}|${c.country}|${fixed(c.lat, 2)}|${fixed(c.lng, 2)}`;
const order = cities.filter((c) => !c.code).sort((a, b) => (keyOf(a) < keyOf(b) ? -1 : 1));
for (const c of order) {
  let n = 100000 + (fnv1a(keyOf(c)) % 900000);
  while (used.has(String(n))) n = n === 999999 ? 100000 : n + 1;
  c.code = String(n);
  used.add(c.code);
}

cities.sort((a, b) => b.pop - a.pop || (keyOf(a) < keyOf(b) ? -1 : 1));
const header = [
  '# cirrodyne-server city table, made by tools/citydata/generate.js; see CREDITS.',
  '# code\tname\tregion\tcountry\tlatitude\tlongitude\tpopulation\ttime zone\tASCII name',
];
const lines = cities.map((c) =>
  [c.code, c.name, c.region, c.country, fixed(c.lat, 4), fixed(c.lng, 4), c.pop, c.zone, c.ascii]
    .join('\t'));
fs.writeFileSync(path.join(outDir, 'cities.tsv'), header.concat(lines).join('\n') + '\n');

const zipLines = [...zipCity.entries()].sort().map(([zip, c]) => `${zip}\t${c.code}`);
fs.writeFileSync(path.join(outDir, 'zips.tsv'),
  ['# US zip code\tcity code'].concat(zipLines).join('\n') + '\n');
console.log(`${cities.length} cities, ${zipLines.length} zip codes`);
