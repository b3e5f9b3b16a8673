#!/usr/bin/env node
// Turns the US data of the npm package "zipcodes" into the ZIP table the weather source ships:
// one line per code, "zip<TAB>city<TAB>ST<TAB>lat<TAB>lon<LF>", sorted by code, so the program
// can binary-search the lines without parsing them all. See README.md for the choices.
//
//   node tools/zipcodes/build-table.mjs <unpacked package dir> [output file]

import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import process from 'node:process';

const ExpectedVersion = '8.0.0';

const [packageDir, outFile = 'src/weather/source/data/zipcodes.tsv'] = process.argv.slice(2);
if (!packageDir) {
    console.error('usage: build-table.mjs <zipcodes package dir> [output file]');
    process.exit(2);
}

const manifest = JSON.parse(readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
if (manifest.name !== 'zipcodes' || manifest.version !== ExpectedVersion) {
    console.error(`expected zipcodes@${ExpectedVersion}, found ${manifest.name}@${manifest.version}`);
    process.exit(1);
}

// lib/codes.js holds the US codes only; lib/index.js would merge in the Canadian ones.
const require = createRequire(import.meta.url);
const { codes } = require(path.resolve(packageDir, 'lib/codes.js'));

// Four decimals are about 11 m, far finer than a forecast grid; the package has no more anyway.
const coordinate = (x) => String(Number(x.toFixed(4)));

const skipped = { notFiveDigits: 0, noCoordinates: 0 };
const lines = [];
for (const [key, entry] of Object.entries(codes)) {
    const zip = String(entry.zip ?? key);
    if (!/^\d{5}$/.test(zip)) {
        skipped.notFiveDigits++;
        continue;
    }
    const { latitude: lat, longitude: lon } = entry;
    // Military mail codes carry 0,0 as a placeholder: no place to ask a forecast for.
    if (!Number.isFinite(lat) || !Number.isFinite(lon) || (lat === 0 && lon === 0)) {
        skipped.noCoordinates++;
        continue;
    }
    const city = String(entry.city).trim();
    const state = String(entry.state).trim();
    if (!city || /[\t\n\r]/.test(city) || !/^[A-Z]{2}$/.test(state))
        throw new Error(`unexpected entry ${JSON.stringify(entry)}`);
    lines.push(`${zip}\t${city}\t${state}\t${coordinate(lat)}\t${coordinate(lon)}\n`);
}

// Every line starts with its five-digit code, so ordering the lines orders the codes.
lines.sort();
for (let i = 1; i < lines.length; i++) {
    if (lines[i].slice(0, 5) === lines[i - 1].slice(0, 5))
        throw new Error(`duplicate code ${lines[i].slice(0, 5)}`);
}

const table = lines.join('');
writeFileSync(outFile, table);
console.log(`${outFile}: ${lines.length} codes, ${Buffer.byteLength(table)} bytes` +
    ` (skipped ${skipped.notFiveDigits} not five digits, ${skipped.noCoordinates} without coordinates)`);
