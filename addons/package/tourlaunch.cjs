// The path of the guide launcher program, for the script side to start.
module.exports = require('node:path').join(__dirname, 'bin', 'tourlaunch');
